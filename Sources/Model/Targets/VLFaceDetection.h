#pragma once
#include "NSBitmapImageRep.h"
#include "NSGeometry.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class VLCurve;
class VLMorphTarget;

/// What a face detection found on the pictures of a target, and the alert the user interface shows about it.
struct VLFaceDetectionResult {
    /// False when nothing was searched (the target has no picture, only movies); no alert then.
    bool searched = false;
    /// For each image of the target, in its order, one frame per face found on it, the largest face first, as
    /// given to the face curves (normalized image coordinates, origin bottom-left). Empty for a picture without a
    /// face and for a movie, which is not searched.
    std::vector<std::vector<NSRect>> facesOnImages;
    /// The names of the pictures searched without a face ("Image B"), when a face was found on another one.
    std::vector<std::string> imagesWithoutFace;
    /// The name of the first image with a face, whose placement the face curves keep on those pictures.
    std::string firstImageWithFace;

    /// How many sets of face curves were added: the most faces found on one picture.
    std::size_t faceCount() const;

    /// "face_detect_title_not_found" after a search without any face, "face_detect_title_missing" when some
    /// pictures have none, "face_detect_title_more" when a picture has two faces or more; empty when there is
    /// nothing to tell (one face on every picture, or no search).
    std::string alertTitleKey() const;
    /// The alert's message key (the title key with "_msg"); empty without an alert.
    std::string alertMessageKey() const;
    /// The localized texts of the alert and its one button; empty without an alert. The message of
    /// "face_detect_title_missing" names the pictures without a face and the one whose placement they keep.
    std::string alertTitle() const;
    std::string alertMessage() const;
    std::string alertButton() const;
};

/// The frame of the face curves for a detection rectangle of `width` x `height` pixels at (x, y) in an image of
/// imageWidth x imageHeight pixels (origin top-left): the rectangle's full height and its middle 70 % across
/// (the cascade's square reaches past the cheeks), in normalized coordinates with the origin bottom-left.
NSRect VLFaceFrameForDetection(int x, int y, int width, int height, int imageWidth, int imageHeight);

/// The longest side, in pixels, of the picture the detector searches: enough for faces of 30 pixels and up,
/// and a search time that does not depend on the size of the user's picture.
inline constexpr int VLFaceDetectionMaxSize = 400;

/// The faces in a picture (any layout the image tool converts), as frames for the face curves, the largest first
/// (of equal ones the leftmost): the picture is reduced to at most VLFaceDetectionMaxSize pixels, made grey, its
/// histogram equalized, and searched with the stock frontal-face Haar cascade (resource
/// "haarcascade_frontalface_default.xml"). Raises NSInternalInconsistencyException when that resource is missing
/// or unreadable.
std::vector<NSRect> VLDetectFaceFrames(const std::shared_ptr<NSBitmapImageRep>& picture);

/// The largest face template read (the program's own is a few kilobytes).
inline constexpr std::size_t VLFaceTemplateMaxBytes = 4u << 20;

/// The curves of a face template: a keyed archive whose root is an array of curves. Fresh objects every call,
/// each curve once; elements that are no curve, and curves with a point that has no track, are skipped, and a
/// root that is no array gives no curves.
/// A damaged archive raises NSInvalidUnarchiveOperationException.
std::vector<std::shared_ptr<VLCurve>> VLFaceTemplateCurvesFromData(const std::vector<uint8_t>& bytes);

/// VLFaceTemplateCurvesFromData of the resource "face.curves", whose bytes are read once and kept. Raises
/// NSInternalInconsistencyException when the resource is missing, unreadable or larger than
/// VLFaceTemplateMaxBytes.
std::vector<std::shared_ptr<VLCurve>> VLFaceTemplateCurves();

/// Adds the curves to the target (selected) and fits them, by one scaling of the box around all their points on
/// the first stack, into `frame` (normalized image coordinates, y up) on every stack and at every time, as one
/// undo step. The curves must be new to the target; VLFaceTemplateCurves gives such curves.
void VLAddCurvesFittedIntoFrame(VLMorphTarget& target, const std::vector<std::shared_ptr<VLCurve>>& curves,
                                const NSRect& frame);
/// The same with a frame for each image: the curves' keyframes on image i's stack are fitted into frames[i], and
/// on the stacks of images beyond the frames given and on the warp stack into frames[0]. Nothing without a frame.
void VLAddCurvesFittedIntoFrames(VLMorphTarget& target, const std::vector<std::shared_ptr<VLCurve>>& curves,
                                 const std::vector<NSRect>& frames);
