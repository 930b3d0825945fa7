/*
 * Hands out shared colour spaces of two sorts. The four built-in kinds are function-local statics,
 * made once on first call and returned by reference. The two video spaces come from ICC files and
 * go through a BundledSpace, which caches a successful load under a mutex. The load itself runs
 * from bundle to path to bytes to colour space, giving nullptr when the bundle or path is absent.
 */
#include "YKColorSpace.h"

#include "NSBundle+PaxBase.h"
#include "NSBundle.h"

#include <fstream>
#include <iterator>
#include <mutex>

namespace {

// Once found, a profile's space is kept; a missing one is looked for again on the next call.
class BundledSpace {
public:
    BundledSpace(std::string name) : name_(std::move(name)) {}
    CGColorSpaceRef get() {
        // The lock covers the test, the load and the copy returned, so two threads asking at once
        // cannot both load the profile or see a half-written space_.
        std::lock_guard lock(mutex_);
        if (!space_)
            space_ = YKColorSpaceFromBundledProfile("YKBaseResources", name_);
        return space_;
    }

private:
    std::string name_;
    std::mutex mutex_;
    CGColorSpaceRef space_;
};

} // namespace

CGColorSpaceRef YKColorSpaceFromBundledProfile(const std::string& bundleName, const std::string& name) {
    const auto bundle = yk_bundleNamed(bundleName);
    if (!bundle)
        return nullptr;
    const auto path = bundle->pathForResource(name, "icc");
    if (!path)
        return nullptr;
    std::ifstream file(*path, std::ios::binary);
    // Stream-buffer iterators pass each byte through untouched, where formatted extraction would
    // skip whitespace bytes. A file that fails to open yields an empty vector.
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    return CGColorSpace::createWithICCProfile(bytes);
}

const CGColorSpaceRef& YKColorSpace::linearRGBColorSpace() {
    static const CGColorSpaceRef space = CGColorSpace::create(CGColorSpace::Kind::LinearRGB);
    return space;
}
const CGColorSpaceRef& YKColorSpace::genericRGBColorSpace() {
    static const CGColorSpaceRef space = CGColorSpace::create(CGColorSpace::Kind::GenericRGB);
    return space;
}
const CGColorSpaceRef& YKColorSpace::genericGrayColorSpace() {
    static const CGColorSpaceRef space = CGColorSpace::create(CGColorSpace::Kind::GenericGray);
    return space;
}
const CGColorSpaceRef& YKColorSpace::deviceRGBColorSpace() {
    static const CGColorSpaceRef space = CGColorSpace::create(CGColorSpace::Kind::DeviceRGB);
    return space;
}

CGColorSpaceRef YKColorSpace::hdtvRGBColorSpace() {
    // The static is the holder rather than the colour space, so a failed first lookup is not
    // frozen in for the rest of the run.
    static BundledSpace space("HDTV");
    return space.get();
}
CGColorSpaceRef YKColorSpace::sdtvRGBColorSpace() {
    static BundledSpace space("SDTV");
    return space.get();
}

const CGColorSpaceRef& YKColorSpaceLinearRGB() {
    static const CGColorSpaceRef space = CGColorSpace::create(CGColorSpace::Kind::LinearRGB);
    return space;
}
const CGColorSpaceRef& YKColorSpaceGenericRGB() {
    static const CGColorSpaceRef space = CGColorSpace::create(CGColorSpace::Kind::GenericRGB);
    return space;
}
const CGColorSpaceRef& YKColorSpaceGenericGray() {
    static const CGColorSpaceRef space = CGColorSpace::create(CGColorSpace::Kind::GenericGray);
    return space;
}
