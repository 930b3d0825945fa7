/*
 * Keeps the input values for one composition and draws it into the current OpenGL viewport. Values
 * are checked against the published inputs when set and stay in place between frames, also after a
 * frame that failed. Each frame evaluates the composition at the viewport's size, renders it into
 * a reused pixel buffer, flips the rows and draws them, so a GL context must be current.
 */
#include "CompositionRenderer.h"
#include "GLHeaders.h"
#include "GLReadBack.h"
#include "NSException.h"

CompositionRenderer::CompositionRenderer(std::shared_ptr<const Composition> composition)
    : composition_(std::move(composition)) {
    YK_PARAMETER_ASSERT(composition_);
}

std::shared_ptr<CompositionRenderer> CompositionRenderer::rendererWithFile(const std::filesystem::path& path) {
    return std::make_shared<CompositionRenderer>(Composition::compositionWithFile(path));
}

bool CompositionRenderer::setValueForInputKey(const CompositionValue& value, const std::string& key) {
    const CompositionPublishedInput* input = composition_->publishedInput(key);
    if (!input)
        return false;
    // Monostate fits both types and returns an input to its unset state. A null image is accepted
    // too and evaluates as the empty image.
    const bool fits = std::holds_alternative<std::monostate>(value) ||
                      (input->type == CompositionInputType::Number ? std::holds_alternative<double>(value)
                                                                   : std::holds_alternative<CIImageRef>(value));
    if (!fits)
        return false;
    values_[key] = value;
    return true;
}

// An input not set and an unknown key both give monostate, so this cannot tell them apart.
CompositionValue CompositionRenderer::valueForInputKey(const std::string& key) const {
    auto it = values_.find(key);
    return it == values_.end() ? CompositionValue{} : it->second;
}

bool CompositionRenderer::renderAtTime(double time) {
    const GLViewportSize viewport = GLCurrentViewportSize();
    if (viewport.width <= 0 || viewport.height <= 0)
        return false;
    // Four bytes per RGBA8 pixel: 640 by 480 needs rows of 2560 bytes and 1228800 in all. Widening
    // before multiplying avoids int overflow.
    const std::size_t rowBytes = 4 * static_cast<std::size_t>(viewport.width);
    try {
        const CIImageRef image =
            CompositionEvaluate(*composition_, values_, CGSizeMake(viewport.width, viewport.height), time);
        if (!image)
            return false;
        pixels_.resize(rowBytes * static_cast<std::size_t>(viewport.height));
        ciContext_.render(*image, pixels_.data(), rowBytes, CGRectMake(0, 0, viewport.width, viewport.height),
                          CIFormat::RGBA8, nullptr);
    } catch (const NSException&) {
        return false; // a filter refusing its inputs fails this frame only
    } catch (const std::exception&) {
        return false; // so does running out of memory (std::bad_alloc) or an OpenCV error (cv::Exception)
    }
    // The filter layer stores the top row first; OpenGL wants the bottom row first.
    GLFlipRows(pixels_.data(), rowBytes, static_cast<std::size_t>(viewport.height));

    // glGetError reports recorded errors one by one, so they are drained first; otherwise an old
    // one would make the check after drawing fail.
    while (glGetError() != GL_NO_ERROR) {
        // Errors of earlier calls are not this frame's.
    }
    GLDrawPixels(viewport.width, viewport.height, pixels_.data(), GLPixelsDrawing::premultipliedOver);
    return glGetError() == GL_NO_ERROR;
}
