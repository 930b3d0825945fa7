/*
 * Turns filter names into computations on images. A constant table gives each name its default
 * inputs and a callback; filterWithName copies the defaults into a new object's value map, and
 * callers then overwrite or add inputs. When asked for a result, the object looks its name up
 * again, reads its values through the typed getters and runs the callback, so a result reflects
 * the inputs at the moment of the call and nothing is cached. The callbacks run inside a guard
 * that turns oversized or failed computations into a null image.
 */
#include "CIFilter.h"

#include "CIAreaHistogram.h"
#include "NSException.h"
#include "YKDecodedSizeLimit.h"

#include <cstdio>

#include <functional>

namespace {

// Each table row sets exactly one of the two callbacks. outputImage tests the colour callback
// first and otherwise calls apply without a check, so a new row needs one of them.
struct BuiltIn {
    // Copied into the filter by setDefaults. Inputs without a sensible default, such as images and
    // extents, have no entry here, and the callbacks handle their absence.
    std::map<std::string, CIFilterValue> defaults;
    /// The filter's work; for a colour filter, nullptr: its colour function runs on the input image.
    std::function<CIImageRef(const CIFilter&)> apply;
    /// What a colour filter does to each pixel, from its inputs; nullptr for the other filters.
    std::function<CIColorFunction(const CIFilter&)> color = nullptr;
};

// The last two components are a size, not a far corner: {10, 20, 30, 40} covers x from 10 to 40
// and y from 20 to 60.
CGRect rectFromVector(const CIVector& v) {
    return CGRectMake(v.x, v.y, v.z, v.w);
}

// Built on the first call, which C++ makes thread-safe for a local static, and constant
// afterwards. The callbacks capture nothing and receive the filter as an argument, so one table
// serves all instances.
const std::map<std::string, BuiltIn>& builtIns() {
    static const std::map<std::string, BuiltIn> table = {
        {"CIColorInvert", {{}, nullptr, [](const CIFilter&) { return CIColorInvertFunction(); }}},
        {"CIColorControls",
         {{{"inputSaturation", 1.0}, {"inputBrightness", 0.0}, {"inputContrast", 1.0}},
          nullptr,
          [](const CIFilter& f) {
              // The fallbacks repeat the defaults above because they also apply when a value of
              // another type was stored; keep the two in step.
              return CIColorControlsFunction(f.doubleForKey("inputSaturation", 1), f.doubleForKey("inputBrightness", 0),
                                             f.doubleForKey("inputContrast", 1));
          }}},
        {"CIExposureAdjust",
         {{{"inputEV", 0.5}},
          nullptr,
          [](const CIFilter& f) { return CIExposureAdjustFunction(f.doubleForKey("inputEV", 0.5)); }}},
        {"CIGammaAdjust",
         {{{"inputPower", 1.0}},
          nullptr,
          [](const CIFilter& f) { return CIGammaAdjustFunction(f.doubleForKey("inputPower", 1)); }}},
        {"CIColorMatrix",
         {{{"inputRVector", CIVector{1, 0, 0, 0}},
           {"inputGVector", CIVector{0, 1, 0, 0}},
           {"inputBVector", CIVector{0, 0, 1, 0}},
           {"inputAVector", CIVector{0, 0, 0, 1}},
           {"inputBiasVector", CIVector{0, 0, 0, 0}}},
          nullptr,
          [](const CIFilter& f) {
              // The fallbacks form the identity matrix with no bias, so an unusable vector leaves
              // its own component unchanged.
              return CIColorMatrixFunction(
                  f.vectorForKey("inputRVector", {1, 0, 0, 0}), f.vectorForKey("inputGVector", {0, 1, 0, 0}),
                  f.vectorForKey("inputBVector", {0, 0, 1, 0}), f.vectorForKey("inputAVector", {0, 0, 0, 1}),
                  f.vectorForKey("inputBiasVector", {0, 0, 0, 0}));
          }}},
        {"CIWhitePointAdjust",
         {{{"inputColor", CIColor{1, 1, 1, 1}}},
          nullptr,
          [](const CIFilter& f) { return CIWhitePointAdjustFunction(f.colorForKey("inputColor", {})); }}},
        {"CISourceOverCompositing",
         {{},
          [](const CIFilter& f) {
              // outputImage has checked the input image but not the background. A missing one
              // arrives as nullptr, which compositing takes as the empty image.
              return CISourceOverCompositing(f.inputImage(), f.imageForKey(kCIInputBackgroundImageKey));
          }}},
        {"CIMaximumCompositing",
         {{},
          [](const CIFilter& f) {
              return CIMaximumCompositing(f.inputImage(), f.imageForKey(kCIInputBackgroundImageKey));
          }}},
        {"CIMinimumCompositing",
         {{},
          [](const CIFilter& f) {
              return CIMinimumCompositing(f.inputImage(), f.imageForKey(kCIInputBackgroundImageKey));
          }}},
        {"CIMultiplyCompositing",
         {{},
          [](const CIFilter& f) {
              return CIMultiplyCompositing(f.inputImage(), f.imageForKey(kCIInputBackgroundImageKey));
          }}},
        {"CIGaussianBlur",
         {{{"inputRadius", 10.0}},
          [](const CIFilter& f) { return CIGaussianBlur(f.inputImage(), f.doubleForKey("inputRadius", 10)); }}},
        {"CIAreaHistogram",
         {{{"inputCount", 64.0}, {"inputScale", 1.0}},
          [](const CIFilter& f) {
              // The count is stored as a double like other numbers, and the cast drops its
              // fraction: 64.9 becomes 64.
              return CIAreaHistogram(f.inputImage(), rectFromVector(f.vectorForKey(kCIInputExtentKey, {})),
                                     int(f.doubleForKey("inputCount", 64)), f.doubleForKey("inputScale", 1));
          }}},
        {"CIAreaMaximum",
         {{},
          [](const CIFilter& f) {
              // An unset extent becomes an empty rectangle, for which the result is a single pixel
              // of zeros.
              return CIAreaMaximum(f.inputImage(), rectFromVector(f.vectorForKey(kCIInputExtentKey, {})));
          }}},
        {"CIAreaAverage",
         {{},
          [](const CIFilter& f) {
              // An unset extent gives no image here, unlike the maximum and minimum filters.
              return CIAreaAverage(f.inputImage(), rectFromVector(f.vectorForKey(kCIInputExtentKey, {})));
          }}},
        {"CIMedianFilter", {{}, [](const CIFilter& f) { return CIMedianFilter(f.inputImage()); }}},
        {"CIDifferenceBlendMode",
         {{},
          [](const CIFilter& f) {
              // A missing background gives no image here, whereas the compositing filters carry on
              // without it.
              return CIDifferenceBlendMode(f.inputImage(), f.imageForKey(kCIInputBackgroundImageKey));
          }}},
        {"CIAreaMinimum",
         {{},
          [](const CIFilter& f) {
              return CIAreaMinimum(f.inputImage(), rectFromVector(f.vectorForKey(kCIInputExtentKey, {})));
          }}},
        {"CILanczosScaleTransform",
         {{{"inputScale", 1.0}, {"inputAspectRatio", 1.0}},
          [](const CIFilter& f) {
              // The ratio acts on the width alone: scale 0.5 with ratio 2 keeps the width and
              // halves the height.
              return CILanczosScaleTransform(f.inputImage(), f.doubleForKey("inputScale", 1),
                                             f.doubleForKey("inputAspectRatio", 1));
          }}},
        {"CIAffineClamp",
         {{{"inputTransform", CGAffineTransformIdentity}},
          [](const CIFilter& f) {
              // valueForKey returns a copy and get_if points into it, so the copy must stay in
              // scope until the transform has been read.
              const auto v = f.valueForKey("inputTransform");
              const auto* t = std::get_if<CGAffineTransform>(&v);
              return CIAffineClamp(f.inputImage(), t ? *t : CGAffineTransformIdentity);
          }}},
        {"CIAffineTransform",
         {{{"inputTransform", CGAffineTransformIdentity}},
          [](const CIFilter& f) {
              const auto v = f.valueForKey("inputTransform");
              const auto* t = std::get_if<CGAffineTransform>(&v);
              return CIAffineTransform(f.inputImage(), t ? *t : CGAffineTransformIdentity);
          }}},
        {"CICrop",
         {{},
          [](const CIFilter& f) {
              // There is no default rectangle; when it is unset, the crop is to an empty rectangle
              // at the origin.
              return CICrop(f.inputImage(), rectFromVector(f.vectorForKey("inputRectangle", {})));
          }}},
        {"CIConstantColorGenerator",
         {{{"inputColor", CIColor{0, 0, 0, 1}}},
          [](const CIFilter& f) {
              // Reads no input image, which is why outputImage exempts this filter from its input
              // check.
              return CIConstantColorGenerator(f.colorForKey("inputColor", {0, 0, 0, 1}));
          }}},
    };
    return table;
}

} // namespace

// The match is exact, including case. Defaults are filled in after construction because the
// constructor stores just the name.
std::shared_ptr<CIFilter> CIFilter::filterWithName(const std::string& name) {
    if (!builtIns().count(name))
        return nullptr;
    auto filter = std::make_shared<CIFilter>(name);
    filter->setDefaults();
    return filter;
}

// Names come out in the map's sorted order, starting with CIAffineClamp.
std::vector<std::string> CIFilter::filterNames() {
    std::vector<std::string> names;
    for (const auto& entry : builtIns())
        names.push_back(entry.first);
    return names;
}

// Overwrites the keys that have a default in the table and leaves others, such as the images, as
// they are. A name outside the table changes nothing, so a subclass may use its own.
void CIFilter::setDefaults() {
    const auto it = builtIns().find(name_);
    if (it == builtIns().end())
        return;
    for (const auto& [key, value] : it->second.defaults)
        values_[key] = value;
}

CIFilterValue CIFilter::valueForKey(const std::string& key) const {
    // The output is computed anew on each read, through the virtual outputImage, so subclasses are
    // served too. A null result becomes monostate, so callers need not look for a null image
    // inside the variant.
    if (key == kCIOutputImageKey) {
        CIImageRef out = outputImage();
        return out ? CIFilterValue(out) : CIFilterValue();
    }
    const auto it = values_.find(key);
    return it == values_.end() ? CIFilterValue() : it->second;
}

CIImageRef CIFilter::inputImage() const {
    return imageForKey(kCIInputImageKey);
}

CIImageRef CIFilter::outputImage() const {
    const auto it = builtIns().find(name_);
    if (it == builtIns().end())
        return nullptr;
    // The generator is the one filter that can work without an input image; the others stop here
    // with no image.
    const bool generator = name_ == "CIConstantColorGenerator";
    if (!generator && !inputImage())
        return nullptr;
    const BuiltIn& builtIn = it->second;
    // The inputs are read inside the guarded lambda, so an exception from building the colour
    // function is handled like one from running it.
    if (builtIn.color)
        return CIFilterOutputOrNothing(name_, [&] { return CIApplyColorFunction(inputImage(), builtIn.color(*this)); });
    return CIFilterOutputOrNothing(name_, [&] { return builtIn.apply(*this); });
}

// The parameters are read now and stored in the returned function. Setting an input later does not
// affect it, so ask again after a change.
CIColorFunction CIFilter::colorFunction() const {
    const auto it = builtIns().find(name_);
    if (it == builtIns().end() || !it->second.color)
        return nullptr;
    return it->second.color(*this);
}

// No conversion is attempted: a vector or a monostate stored under the key counts as unset and
// gives the fallback.
double CIFilter::doubleForKey(const std::string& key, double fallback) const {
    const auto it = values_.find(key);
    if (it == values_.end())
        return fallback;
    const auto* d = std::get_if<double>(&it->second);
    return d ? *d : fallback;
}

CIImageRef CIFilter::imageForKey(const std::string& key) const {
    const auto it = values_.find(key);
    if (it == values_.end())
        return nullptr;
    const auto* image = std::get_if<CIImageRef>(&it->second);
    return image ? *image : nullptr;
}

CIVector CIFilter::vectorForKey(const std::string& key, const CIVector& fallback) const {
    const auto it = values_.find(key);
    if (it == values_.end())
        return fallback;
    if (const auto* v = std::get_if<CIVector>(&it->second))
        return *v;
    // Lets callers set an extent as a CGRect as well as a vector; rectFromVector turns the
    // components back into the same rectangle.
    if (const auto* r = std::get_if<CGRect>(&it->second))
        return {r->origin.x, r->origin.y, r->size.width, r->size.height};
    return fallback;
}

CIColor CIFilter::colorForKey(const std::string& key, const CIColor& fallback) const {
    const auto it = values_.find(key);
    if (it == values_.end())
        return fallback;
    const auto* c = std::get_if<CIColor>(&it->second);
    return c ? *c : fallback;
}

// An NSException other than the size limit goes on to the caller, while exceptions derived from
// std::exception are printed and end as nullptr.
CIImageRef CIFilterOutputOrNothing(const std::string& filterName, const std::function<CIImageRef()>& compute) {
    // The chain that asked fails; the program goes on.
    try {
        return compute();
    } catch (const NSException& e) {
        // Rethrowing from a handler leaves the whole try statement, so the std::exception handler
        // below does not get to see this exception.
        if (e.name() != YKDecodedSizeLimitException)
            throw;
        std::fprintf(stderr, "%s gives no image: %s\n", filterName.c_str(), e.reason().c_str());
    } catch (const std::exception& e) { // std::bad_alloc, cv::Exception
        std::fprintf(stderr, "%s gives no image: %s\n", filterName.c_str(), e.what());
    }
    return nullptr;
}
