#pragma once
#include "Composition.h"
#include "CompositionEvaluator.h"
#include "CIContext.h"
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

/// Draws a composition into OpenGL: the chain runs on the CPU filter layer at the size of the current viewport,
/// and the result is drawn, premultiplied, over what the bound framebuffer holds, its bottom row on the
/// framebuffer's row 0. Inputs keep their values between frames.
class CompositionRenderer {
public:
    explicit CompositionRenderer(std::shared_ptr<const Composition> composition);
    /// Reads the file; raises NSException ("Bad composition") as Composition::compositionWithFile does.
    static std::shared_ptr<CompositionRenderer> rendererWithFile(const std::filesystem::path& path);

    const Composition& composition() const { return *composition_; }
    std::vector<std::string> inputKeys() const { return composition_->inputKeys(); }

    /// Sets a published input; false (and nothing changes) for an unknown key or a value of the wrong kind.
    bool setValueForInputKey(const CompositionValue& value, const std::string& key);
    CompositionValue valueForInputKey(const std::string& key) const;

    /// Renders the frame at `time` seconds into the current context's bound framebuffer, over the viewport.
    /// Call inside a GLContextGuard. False when the viewport is empty, a step gives no image or OpenGL reports
    /// an error; the renderer stays usable. OpenGL state is left as found.
    bool renderAtTime(double time);

private:
    std::shared_ptr<const Composition> composition_;
    std::map<std::string, CompositionValue> values_;
    CIContext ciContext_;
    std::vector<std::uint8_t> pixels_; // kept between frames: same size, no new allocation
};
