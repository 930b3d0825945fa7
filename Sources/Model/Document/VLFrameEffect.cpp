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
    failureNoted_ = false;
    try {
        composition_ = Composition::compositionWithFile(path);
        imageKey_ = imageInputOf(*composition_);
        if (imageKey_.empty()) {
            YKLogWarning("The image effect {} is not applied: it takes no picture", path.string());
            composition_.reset();
        }
    } catch (const NSException& e) {
        // Another program's composition among them: kept in the document, not applied.
        YKLogWarning("The image effect {} is not applied: {}", path.string(), e.reason());
    }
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
        return applyThroughImages(*composition, imageKey_, data, rowBytes, width, height, layout, seconds);
    } catch (const NSException& e) {
        noteFailure(e.reason());
    } catch (const std::exception& e) { // std::bad_alloc, cv::Exception
        noteFailure(e.what());
    }
    return false;
}

void VLFrameEffect::noteFailure(const std::string& reason) {
    // Once for each version of the file: an export would say it on every frame.
    if (!failureNoted_)
        YKLogWarning("The image effect {} gave no picture: {}", path_.string(), reason);
    failureNoted_ = true;
}
