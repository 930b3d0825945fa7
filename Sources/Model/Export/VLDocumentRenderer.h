#pragma once
#include "NSGeometry.h"
#include "YKTimeValue.h"

#include <memory>
#include <optional>

class GLContext;
class NSBitmapImageRep;
class VLDocument;
class VLMorphTarget;

/// Draws a document's frames one at a time offscreen and reads each back into a bitmap: the frame source of the
/// export and of anything else that renders without a window. Main thread only (it draws with the document's
/// contexts and morpher).
class VLDocumentRenderer {
public:
    /// Frames are drawn in the document's hardware context, or in its software context without `useHardware`.
    /// The document outlives the renderer.
    explicit VLDocumentRenderer(VLDocument& document, bool useHardware = true);
    ~VLDocumentRenderer();
    VLDocumentRenderer(const VLDocumentRenderer&) = delete;
    VLDocumentRenderer& operator=(const VLDocumentRenderer&) = delete;

    /// The frame of the document at `time`, drawn at `size` (whole pixels, truncated) over the background colour
    /// when the document uses one, through the document's image effect when it has one, read back as bytes
    /// A R G B premultiplied by alpha, top row first, rows packed
    /// (4 x width bytes): the 32ARGB layout the video encoder takes. The bitmap belongs to the renderer and the
    /// next frame of the same size is drawn into it; copy it to keep it. nullptr when no target plays at `time`.
    /// Raises NSInvalidArgumentException for a side below 1 or above the context's limit.
    std::shared_ptr<NSBitmapImageRep> renderFrameAtTime(_YKTimeValue time, NSSize size);
    /// Draws the frame at `time` and `size` without reading it back: OpenGL works on it in its own threads while
    /// the caller does something else, and the next renderFrameAtTime for the same time and size only reads it
    /// back (for another, it draws that one). The bitmap answered before is not touched. Nothing else may draw in
    /// the context before the frame is read. False when no target plays at `time`; raises as renderFrameAtTime.
    bool startFrameAtTime(_YKTimeValue time, NSSize size);

    /// Whether frames are read back with straight colour (alpha-first, NSAlphaNonpremultipliedBitmapFormat) rather
    /// than premultiplied: for pictures of a format of straight colour, which then keep every level of it.
    void setReadsStraightColour(bool straight) { readsStraightColour_ = straight; }

    /// The context the frames are drawn in (the document's contexts are made on first use).
    GLContext& context();
    /// The target of the last frame drawn; nullptr before the first or when the last time had none.
    VLMorphTarget* lastTarget() const { return lastTarget_; }
    /// Drops the copies of the target's movies in the renderer's context pool; they are uploaded again when next
    /// drawn (a long export does so now and then, so that movie frames don't pile up). A still picture is the
    /// same on every frame: dropping it would only have the next frame upload the same pixels again.
    void unloadMovieTexturesOfTarget(VLMorphTarget& target);

private:
    /// A frame drawn by startFrameAtTime and not yet read back.
    struct StartedFrame {
        _YKTimeValue time;
        NSSize size;
        GLContext* context;
    };

    VLDocument& document_;
    bool useHardware_;
    bool readsStraightColour_ = false;
    VLMorphTarget* lastTarget_ = nullptr;
    std::shared_ptr<NSBitmapImageRep> frame_;
    std::optional<StartedFrame> started_;
};
