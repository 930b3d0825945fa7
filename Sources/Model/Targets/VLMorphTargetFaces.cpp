// Face curves: the faces the detector finds in the first image, and the face template fitted into a frame.
#include "VLMorphTarget.h"

#include "NSValue+PaxBase.h"
#include "VLCurve.h"
#include "VLDocument.h"
#include "VLFaceDetection.h"
#include "VLModelStrings.h"
#include "VLRecordingScope.h"
#include "VLUndoGroup.h"

VLFaceDetectionResult VLMorphTarget::detectFace() {
    VLFaceDetectionResult result;
    if (textures_.empty() || textures_.front()->isMovieTexture())
        return result;
    result.searched = true;
    result.faceFrames = VLDetectFaceFrames(textures_.front()->imageRep());
    VLUndoGroup group(undoManager());
    group.setActionName(VLLocalizedCommandName("menu_detect_face"));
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
    // The template's points carry one keyframe each: the fitted position must move that keyframe, not join it
    // with a second one at the editing time, or the face keeps the template's unfitted shape at the template's
    // time (on a movie's stack, whose times are not all one).
    VLRecordingScope notRecording(target.document(), false);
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
