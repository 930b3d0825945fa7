#pragma once
#include "VLRenderFrameSource.h"

#include <memory>

class GLContext;
class VLDocument;
class VLDocumentRenderer;

/// The export's frames drawn from the document: the morph through the document renderer, the matte from the
/// selected target's curves, both offscreen in the document's hardware or software context.
class VLDocumentFrameSource : public VLRenderFrameSource {
public:
    /// The document outlives the source.
    explicit VLDocumentFrameSource(VLDocument& document);
    ~VLDocumentFrameSource() override;

    NSSize renderSize(bool useHardware) override;
    void setFramesHaveStraightColour(bool straight) override { straightColour_ = straight; }
    /// Raises when no offscreen buffer of that size can be made in the context.
    void prepareFrames(int32_t width, int32_t height, bool useHardware) override;
    /// Every sixteenth frame, from the first on, the target's movies are dropped from the context after drawing,
    /// so a long export of movie textures does not pile their frames up in memory; still pictures stay uploaded.
    const NSBitmapImageRep* renderFrame(VLMorphTarget& target, _YKTimeValue time, int32_t imageIndex) override;
    /// Draws the frame in the context without reading it back; renderFrame for the same time reads it.
    void startFrame(VLMorphTarget& target, _YKTimeValue time, int32_t imageIndex) override;
    const NSBitmapImageRep* renderMatte(_YKTimeValue time, int32_t stackIndex) override;

private:
    /// The drawing context with the export's offscreen buffer bound.
    GLContext& boundContext();

    VLDocument& document_;
    std::unique_ptr<VLDocumentRenderer> renderer_;
    int32_t width_ = 0;
    int32_t height_ = 0;
    bool useHardware_ = true;
    bool straightColour_ = false;
    std::shared_ptr<NSBitmapImageRep> frame_;
    std::shared_ptr<NSBitmapImageRep> matte_;
};
