// Face curves: the faces the detector finds in the first image, and the face template fitted into a frame.
#include "VLMorphTarget.h"

#include "NSValue+PaxBase.h"
#include "VLCurve.h"
#include "VLDocument.h"
#include "VLFaceDetection.h"
#include "VLUndoGroup.h"

namespace {

/// Turns the document's recording off for a scope: the template's points carry their one keyframe, and a
/// fitted position must move that keyframe rather than add a second one at the editing time, else the face
/// would keep the template's unfitted shape at the template's time.
class RecordingPaused {
public:
    explicit RecordingPaused(VLDocument* document) : document_(document) {
        if (document_) {
            was_ = document_->isRecording();
            document_->setIsRecording(false);
        }
    }
    ~RecordingPaused() {
        if (document_)
            document_->setIsRecording(was_);
    }
    RecordingPaused(const RecordingPaused&) = delete;
    RecordingPaused& operator=(const RecordingPaused&) = delete;

private:
    VLDocument* document_;
    bool was_ = false;
};

} // namespace

VLFaceDetectionResult VLMorphTarget::detectFace() {
    VLFaceDetectionResult result;
    if (textures_.empty() || textures_.front()->isMovieTexture())
        return result;
    result.searched = true;
    result.faceFrames = VLDetectFaceFrames(textures_.front()->imageRep());
    VLUndoGroup group(undoManager());
    for (const NSRect& frame : result.faceFrames)
        addFaceWithFrame(frame);
    return result;
}

void VLMorphTarget::addFaceWithFrame(const NSRect& frame) {
    VLAddCurvesFittedIntoFrame(*this, VLFaceTemplateCurves(), frame);
}

void VLAddCurvesFittedIntoFrame(VLMorphTarget& target, const std::vector<std::shared_ptr<VLCurve>>& curves,
                                const NSRect& frame) {
    if (curves.empty())
        return;
    VLUndoGroup group(target.undoManager());
    RecordingPaused paused(target.document());
    target.addCurves(curves);
    for (const auto& curve : curves)
        curve->anchorPoints();
    const CGRect box = YKCGRectFromNSRect(VLPointArrayBoundingBox(VLCurve::pointsFromCurves(curves), 0));
    for (const auto& curve : curves) {
        curve->scaleFromAnchoredFromRect(box, YKCGRectFromNSRect(frame), 0, true);
        // The fitted first stack holds for every image and the warp.
        curve->resetFromStack(0, target.stackCount());
    }
}
