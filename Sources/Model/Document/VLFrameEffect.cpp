#include "VLFrameEffect.h"

#include "CGColorSpace.h"
#include "Composition.h"
#include "CompositionEvaluator.h"
#include "GLReadBack.h"
#include "NSException.h"
#include "YKColorFunctionPixels.h"
#include "YKDebug.h"

#include <map>

namespace {

/// The published image input a picture effect takes its picture under; empty when it has none.
std::string imageInputOf(const Composition& composition) {
    for (const char* key : {"inputImage", "Image"})
        if (const CompositionPublishedInput* input = composition.publishedInput(key);
            input && input->type == CompositionInputType::Image)
            return key;
    return {};
}

/// The composition's picture through the filter layer's images, written back over the pixels (rows top first).
bool applyThroughImages(const Composition& composition, const std::string& imageKey, std::uint8_t* data,
                        std::size_t rowBytes, int width, int height, const YKPixelLayout& layout, double seconds) {
    const CGColorSpaceRef space = CGColorSpace::create(CGColorSpace::Kind::GenericRGB);
    cv::Mat working;
    YKDecodeToWorking(data, rowBytes, width, height, layout, *space, working);
    const std::map<std::string, CompositionValue> inputs{{imageKey, CIImage::imageWithPixels(std::move(working))}};
    const CIImageRef result = CompositionEvaluate(composition, inputs, CGSizeMake(width, height), seconds);
    if (!result)
        return false;
    YKEncodeFromWorking(result->renderRegion(CGRectMake(0, 0, width, height)), layout, *space, data, rowBytes);
    return true;
}

/// Turns the rows upside down for its lifetime.
class RowsTurned {
public:
    RowsTurned(bool turn, std::uint8_t* data, std::size_t rowBytes, int height)
        : data_(turn ? data : nullptr), rowBytes_(rowBytes), height_(std::size_t(height)) {
        if (data_)
            GLFlipRows(data_, rowBytes_, height_);
    }
    ~RowsTurned() {
        if (data_)
            GLFlipRows(data_, rowBytes_, height_);
    }
    RowsTurned(const RowsTurned&) = delete;
    RowsTurned& operator=(const RowsTurned&) = delete;

private:
    std::uint8_t* data_;
    std::size_t rowBytes_, height_;
};

} // namespace

VLFrameEffect::VLFrameEffect() = default;

VLFrameEffect::~VLFrameEffect() = default;

const Composition* VLFrameEffect::load(const std::filesystem::path& path) {
    std::error_code ec;
    const auto modified = std::filesystem::last_write_time(path, ec);
    const auto size = ec ? 0 : std::filesystem::file_size(path, ec);
    if (loaded_ && path == path_ && modified == modified_ && size == size_)
        return composition_.get();
    loaded_ = true;
    path_ = path;
    modified_ = modified;
    size_ = size;
    composition_.reset();
    imageKey_.clear();
    failure_.clear();
    tried_ = false;
    try {
        composition_ = Composition::compositionWithFile(path);
        imageKey_ = imageInputOf(*composition_);
        if (imageKey_.empty()) {
            failure_ = "it takes no picture";
            composition_.reset();
        }
    } catch (const NSException& e) {
        // Another program's composition among them: kept in the document, not applied.
        failure_ = e.reason().empty() ? e.name() : e.reason();
    }
    if (!failure_.empty())
        YKLogWarning("The image effect {} is not applied: {}", path.string(), failure_);
    return composition_.get();
}

bool VLFrameEffect::apply(const std::filesystem::path& path, std::uint8_t* data, std::size_t rowBytes, int width,
                          int height, const YKPixelLayout& layout, bool bottomRowFirst, double seconds) {
    const Composition* composition = load(path);
    if (!composition || !data || width <= 0 || height <= 0)
        return false;
    try {
        const auto functions =
            CompositionColorFunctions(*composition, imageKey_, {}, CGSizeMake(width, height), seconds);
        if (functions) {
            if (functions->empty())
                return false;
            // Each pixel on its own: the order of the rows does not matter.
            YKApplyColorFunctions(data, rowBytes, width, height, layout, *functions);
            return true;
        }
        // A composition that places pixels sees the picture the right way up, and the rows go back as they came
        // however it ends.
        const RowsTurned turned(bottomRowFirst, data, rowBytes, height);
        if (applyThroughImages(*composition, imageKey_, data, rowBytes, width, height, layout, seconds))
            return true;
        noteFailure("a step of it gives no picture");
    } catch (const NSException& e) {
        noteFailure(e.reason());
    } catch (const std::exception& e) { // std::bad_alloc, cv::Exception
        noteFailure(e.what());
    }
    return false;
}

void VLFrameEffect::noteFailure(const std::string& reason) {
    // Once for each version of the file: an export would say it on every frame.
    if (!failure_.empty())
        return;
    YKLogWarning("The image effect {} gave no picture: {}", path_.string(), reason);
    failure_ = reason;
}

std::string VLFrameEffect::problem(const std::filesystem::path& path, double seconds) {
    if (load(path) && failure_.empty() && !tried_) {
        tried_ = true;
        // A few grey pixels: enough for every step to run, too few to cost anything.
        constexpr int side = 4;
        std::uint8_t pixels[side * side * 4];
        for (int i = 0; i < side * side; ++i) {
            pixels[4 * i] = pixels[4 * i + 1] = pixels[4 * i + 2] = 128;
            pixels[4 * i + 3] = 255;
        }
        apply(path, pixels, side * 4, side, side, YKPixelLayout{4, 8, 0, 1, 2, 3, false}, false, seconds);
    }
    return failure_;
}
