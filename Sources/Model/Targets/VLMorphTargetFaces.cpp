// Face curves: the faces the detector finds on the target's pictures, and the face template fitted into them.
#include "VLMorphTarget.h"

#include "NSValue+PaxBase.h"
#include "VLCurve.h"
#include "VLDocument.h"
#include "VLFaceDetection.h"
#include "VLModelStrings.h"
#include "VLRecordingScope.h"
#include "VLUndoGroup.h"

#include <optional>

VLFaceDetectionResult VLMorphTarget::detectFace() {
    VLFaceDetectionResult result;
    result.facesOnImages.resize(textures_.size());
    std::vector<bool> searched(textures_.size(), false);
    for (std::size_t i = 0; i < textures_.size(); ++i) {
        // A movie's face moves while the curves' placement from one frame would stay: movies are not searched.
        if (textures_[i]->isMovieTexture() || !textures_[i]->imageRep())
            continue;
        searched[i] = result.searched = true;
        result.facesOnImages[i] = VLDetectFaceFrames(textures_[i]->imageRep());
    }
    const std::size_t faceCount = result.faceCount();
    if (faceCount == 0)
        return result;
    std::optional<std::size_t> firstWithFace;
    for (std::size_t i = 0; i < textures_.size(); ++i) {
        if (!result.facesOnImages[i].empty() && !firstWithFace)
            firstWithFace = i;
        if (searched[i] && result.facesOnImages[i].empty())
            result.imagesWithoutFace.push_back(channelNameAtIndex(i));
    }
    result.firstImageWithFace = channelNameAtIndex(*firstWithFace);

    VLUndoGroup group(undoManager());
    group.setActionName(VLLocalizedString("undo_detect_face"));
    // Set k goes to the k-th largest face of every picture; a picture with fewer faces (or a movie) keeps the
    // placement of the first picture that has a k-th face.
    for (std::size_t k = 0; k < faceCount; ++k) {
        std::optional<NSRect> fallback;
        for (const auto& faces : result.facesOnImages)
            if (faces.size() > k && !fallback)
                fallback = faces[k];
        std::vector<NSRect> frames;
        for (const auto& faces : result.facesOnImages)
            frames.push_back(faces.size() > k ? faces[k] : *fallback);
        VLAddCurvesFittedIntoFrames(*this, VLFaceTemplateCurves(), frames);
    }
    return result;
}

void VLMorphTarget::addFaceWithFrame(const NSRect& frame) {
    VLAddCurvesFittedIntoFrame(*this, VLFaceTemplateCurves(), frame);
}

void VLAddCurvesFittedIntoFrame(VLMorphTarget& target, const std::vector<std::shared_ptr<VLCurve>>& curves,
                                const NSRect& frame) {
    VLAddCurvesFittedIntoFrames(target, curves, {frame});
}

void VLAddCurvesFittedIntoFrames(VLMorphTarget& target, const std::vector<std::shared_ptr<VLCurve>>& curves,
                                 const std::vector<NSRect>& frames) {
    if (curves.empty() || frames.empty())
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
    const CGRect first = YKCGRectFromNSRect(frames.front());
    for (const auto& curve : curves) {
        curve->scaleFromAnchoredFromRect(box, first, 0, true);
        // The fitted first stack holds for every image and the warp, until an image's own frame moves it.
        curve->resetFromStack(0, target.stackCount());
    }
    // From the first frame's placement, which every stack holds now, into each image's own frame.
    const std::size_t imageStacks = std::min<std::size_t>(frames.size(), target.textureCount());
    bool anchored = false;
    for (std::size_t stack = 1; stack < imageStacks; ++stack) {
        if (frames[stack] == frames.front())
            continue;
        for (const auto& curve : curves) {
            if (!anchored)
                curve->anchorPoints();
            curve->scaleFromAnchoredFromRect(first, YKCGRectFromNSRect(frames[stack]), int64_t(stack), false);
        }
        anchored = true;
    }
}
