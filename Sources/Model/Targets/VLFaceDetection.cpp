// Finding faces with OpenCV's Haar cascade and reading the face template whose curves are fitted into them.
#include "VLFaceDetection.h"

#include "NSArray.h"
#include "NSBitmapImageRep+OpenCV.h"
#include "NSBundle.h"
#include "NSException.h"
#include "NSKeyedUnarchiver.h"
#include "VLCurve.h"
#include "VLModelStrings.h"
#include "YKDebug.h"
#include "YKImageTool.h"

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <unordered_set>

// ---- result --------------------------------------------------------------------------------------------------

std::size_t VLFaceDetectionResult::faceCount() const {
    std::size_t most = 0;
    for (const auto& faces : facesOnImages)
        most = std::max(most, faces.size());
    return most;
}

std::string VLFaceDetectionResult::alertTitleKey() const {
    if (!searched)
        return {};
    const std::size_t faces = faceCount();
    if (faces == 0)
        return "face_detect_title_not_found";
    // That a picture has no face matters more than extra curves, which the user sees and removes.
    if (!imagesWithoutFace.empty())
        return "face_detect_title_missing";
    return faces > 1 ? "face_detect_title_more" : std::string();
}

std::string VLFaceDetectionResult::alertMessageKey() const {
    const std::string title = alertTitleKey();
    return title.empty() ? title : title + "_msg";
}

std::string VLFaceDetectionResult::alertTitle() const {
    const std::string key = alertTitleKey();
    return key.empty() ? key : VLLocalizedString(key);
}

std::string VLFaceDetectionResult::alertMessage() const {
    const std::string key = alertMessageKey();
    if (key != "face_detect_title_missing_msg")
        return key.empty() ? key : VLLocalizedString(key);
    std::string names;
    for (const std::string& name : imagesWithoutFace)
        names += (names.empty() ? "" : ", ") + name;
    return VLLocalizedStringWithArguments(key, {names, firstImageWithFace});
}

std::string VLFaceDetectionResult::alertButton() const {
    return alertTitleKey().empty() ? std::string() : VLLocalizedString("OK");
}

// ---- detection -----------------------------------------------------------------------------------------------

NSRect VLFaceFrameForDetection(int x, int y, int width, int height, int imageWidth, int imageHeight) {
    const double w = imageWidth, h = imageHeight;
    const double x0 = x / w, x1 = (x + width) / w, y0 = y / h, y1 = (y + height) / h;
    return NSMakeRect(x0 + 0.15 * (x1 - x0), 1 - y1, 0.7 * (x1 - x0), y1 - y0);
}

namespace {

/// The cascade, loaded on first use and kept for the life of the process (main thread only). A failed load is
/// not remembered, so a resource put back later is found.
cv::CascadeClassifier& frontalFaceCascade() {
    static cv::CascadeClassifier cascade;
    if (!cascade.empty())
        return cascade;
    const auto path = NSBundle::mainBundle()->pathForResource("haarcascade_frontalface_default", "xml");
    if (!path)
        NSException::raise(NSInternalInconsistencyException, "The face detector's cascade resource is missing");
    try {
        cascade.load(path->string());
    } catch (const cv::Exception& error) {
        NSException::raise(NSInternalInconsistencyException,
                           "The face detector's cascade cannot be read: " + std::string(error.what()));
    }
    if (cascade.empty())
        NSException::raise(NSInternalInconsistencyException,
                           "The face detector's cascade cannot be read: " + path->string());
    YKLogVerbose("cascade : {}", static_cast<const void*>(&cascade));
    return cascade;
}

} // namespace

std::vector<NSRect> VLDetectFaceFrames(const std::shared_ptr<NSBitmapImageRep>& picture) {
    if (!picture)
        return {};
    cv::CascadeClassifier& cascade = frontalFaceCascade();
    YKLogVerbose("detecting face");
    const auto reduced = YKImageTool::repFromRep(picture, static_cast<unsigned>(VLFaceDetectionMaxSize));
    const auto grey = reduced ? YKImageTool::bwRepFromRep(*reduced) : nullptr;
    cv::Mat image;
    if (!grey || !yk_getSharedCvMat(*grey, &image))
        return {};
    cv::equalizeHist(image, image);

    std::vector<cv::Rect> faces;
    const int64_t start = cv::getTickCount();
    cascade.detectMultiScale(image, faces, 1.1, 2, 0, cv::Size(30, 30), cv::Size());
    // getTickFrequency counts ticks a second.
    std::printf("detection time = %gms\n",
                static_cast<double>(cv::getTickCount() - start) * 1000 / cv::getTickFrequency());

    std::vector<NSRect> frames;
    for (const cv::Rect& face : faces) {
        YKLogVerbose("head position: {} {}", std::lround(face.x + face.width / 2.0),
                     std::lround(face.y + face.height / 2.0));
        const NSRect frame = VLFaceFrameForDetection(face.x, face.y, face.width, face.height, image.cols, image.rows);
        YKLogVerbose("face rect amplitude: ({}, {}) ({} x {})", frame.origin.x, 1 - frame.origin.y, frame.size.width,
                     frame.size.height);
        frames.push_back(frame);
    }
    // The largest face is the likeliest true one and the picture's subject: the first set of face curves goes to
    // it on every picture, whatever order the detector found the faces in.
    std::stable_sort(frames.begin(), frames.end(), [](const NSRect& a, const NSRect& b) {
        const double areaA = a.size.width * a.size.height, areaB = b.size.width * b.size.height;
        return areaA != areaB ? areaA > areaB : a.origin.x < b.origin.x;
    });
    return frames;
}

// ---- template ------------------------------------------------------------------------------------------------

std::vector<std::shared_ptr<VLCurve>> VLFaceTemplateCurvesFromData(const std::vector<uint8_t>& bytes) {
    const auto array = std::dynamic_pointer_cast<NSArray>(NSKeyedUnarchiver::unarchiveObjectWithData(bytes));
    std::vector<std::shared_ptr<VLCurve>> curves;
    if (!array)
        return curves;
    // An archive may name one curve twice; the target must not hold the same curve at two places.
    std::unordered_set<const VLCurve*> seen;
    for (const auto& object : array->objects()) {
        auto curve = std::dynamic_pointer_cast<VLCurve>(object);
        if (!curve || !seen.insert(curve.get()).second)
            continue;
        // The fit reads every point on the first stack.
        const auto& points = curve->points();
        if (std::all_of(points.begin(), points.end(), [](const auto& p) { return p->stackCount() > 0; }))
            curves.push_back(std::move(curve));
    }
    return curves;
}

namespace {

std::vector<uint8_t> readTemplateResource() {
    const auto path = NSBundle::mainBundle()->pathForResource("face", "curves");
    if (!path)
        NSException::raise(NSInternalInconsistencyException, "The face template resource is missing");
    std::ifstream in(*path, std::ios::binary | std::ios::ate);
    const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
    if (size < 0 || static_cast<uint64_t>(size) > VLFaceTemplateMaxBytes)
        NSException::raise(NSInternalInconsistencyException, "The face template cannot be read: " + path->string());
    std::vector<uint8_t> bytes(static_cast<std::size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size))
        NSException::raise(NSInternalInconsistencyException, "The face template cannot be read: " + path->string());
    return bytes;
}

} // namespace

std::vector<std::shared_ptr<VLCurve>> VLFaceTemplateCurves() {
    // Read once; a failed read is tried again next time.
    static std::optional<std::vector<uint8_t>> bytes;
    if (!bytes)
        bytes = readTemplateResource();
    return VLFaceTemplateCurvesFromData(*bytes);
}
