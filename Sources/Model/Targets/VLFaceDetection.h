#pragma once
#include "NSBitmapImageRep.h"
#include "NSGeometry.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class VLCurve;
class VLMorphTarget;

/// What a face detection found, and the alert the user interface shows about it.
struct VLFaceDetectionResult {
    /// False when nothing was searched (the first image is a movie); no alert then.
    bool searched = false;
    /// One frame per face, as given to the face curves: normalized image coordinates, origin bottom-left.
    std::vector<NSRect> faceFrames;

    /// "face_detect_title_not_found" after a search without a face, "face_detect_title_more" for two faces or
    /// more; empty when there is nothing to tell (one face, or no search).
    std::string alertTitleKey() const;
    /// The alert's message key (the title key with "_msg"); empty without an alert.
    std::string alertMessageKey() const;
    /// The localized texts of the alert and its one button; empty without an alert.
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

/// The faces in a picture (any layout the image tool converts), as frames for the face curves: the picture is
/// reduced to at most VLFaceDetectionMaxSize pixels, made grey, its histogram equalized, and searched with the
/// stock frontal-face Haar cascade (resource "haarcascade_frontalface_default.xml"). Raises
/// NSInternalInconsistencyException when that resource is missing or unreadable.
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
