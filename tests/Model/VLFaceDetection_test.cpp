// Face detection on real pictures, the frames given to the face curves, the face template resource (made here,
// from the shapes below; with VELORA_WRITE_FACE_TEMPLATE set the test writes resources/bundle/face.curves afresh)
// and the fitting of the template into a frame.
#include "ModelTestSupport.h"

#include "NSArray.h"
#include "NSBitmapImageRep+OpenCV.h"
#include "NSException.h"
#include "VLCurve.h"
#include "VLFaceDetection.h"
#include "VLLayer.h"
#include "VLRecordingScope.h"
#include "YKImageTool.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

namespace {

namespace fs = std::filesystem;

fs::path sourceFolder() {
    const char* data = std::getenv("VELORA_TEST_DATA");
    return data ? fs::path(data) / ".." / ".." : fs::path();
}

// ---- the face template -------------------------------------------------------------------------------------

/// The program's face template: outline, eyes, brows, nose and mouth, in the unit square (y up). Each point has
/// one track (the curves are drawn on a target that has only the warp stack) with one keyframe at time 0.
std::vector<uint8_t> faceTemplateArchive() {
    VLMorphTarget scratch;
    scratch.addCircleWithFrame(NSMakeRect(0, 0, 1, 1));           // outline
    scratch.addCircleWithFrame(NSMakeRect(0.2, 0.52, 0.2, 0.1));  // left eye
    scratch.addCircleWithFrame(NSMakeRect(0.6, 0.52, 0.2, 0.1));  // right eye
    scratch.addCircleWithFrame(NSMakeRect(0.32, 0.14, 0.36, 0.12)); // mouth
    const std::vector<std::vector<std::array<float, 2>>> open = {
        {{0.17f, 0.68f}, {0.3f, 0.74f}, {0.43f, 0.69f}}, // left brow
        {{0.57f, 0.69f}, {0.7f, 0.74f}, {0.83f, 0.68f}}, // right brow
        {{0.5f, 0.6f}, {0.45f, 0.38f}, {0.5f, 0.34f}, {0.55f, 0.38f}}, // nose
    };
    for (const auto& line : open) {
        auto curve = scratch.curveAtIndex(static_cast<int64_t>(scratch.addBezierCurve()));
        for (const auto& p : line)
            curve->addPointWithCoords(p.data());
        curve->setAutoBezierHandles();
    }
    std::vector<NSObjectPtr> curves(scratch.curves().begin(), scratch.curves().end());
    return NSKeyedArchiver::archivedDataWithRootObject(NSArray::make(std::move(curves)));
}

TEST(FaceTemplate, ResourceIsTheTemplateWeDraw) {
    const std::vector<uint8_t> made = faceTemplateArchive();
    const fs::path file = sourceFolder() / "resources" / "bundle" / "face.curves";
    if (std::getenv("VELORA_WRITE_FACE_TEMPLATE"))
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(made.data()), static_cast<std::streamsize>(made.size()));
    std::ifstream in(file, std::ios::binary);
    const std::vector<uint8_t> committed{std::istreambuf_iterator<char>(in), {}};

    // What the program reads from its resources: the shapes above, every point on one track, inside the unit
    // square. (Archives of equal objects may differ in their object order, so the curves are compared.)
    const auto curves = VLFaceTemplateCurves();
    const auto expected = VLFaceTemplateCurvesFromData(made);
    ASSERT_EQ(curves.size(), 7u);
    ASSERT_EQ(VLFaceTemplateCurvesFromData(committed).size(), 7u);
    for (std::size_t i = 0; i < curves.size(); ++i) {
        const auto& curve = curves[i];
        EXPECT_TRUE(curve->isBezier());
        EXPECT_EQ(curve->isClosed(), expected[i]->isClosed()) << i;
        ASSERT_EQ(curve->pointCount(), expected[i]->pointCount()) << i;
        for (std::size_t k = 0; k < curve->pointCount(); ++k) {
            float a[2], b[2];
            EXPECT_EQ(curve->pointAtIndex(k)->stackCount(), 1u);
            curve->pointAtIndex(k)->getCoords(a, 0, YKTimeValueZero);
            expected[i]->pointAtIndex(k)->getCoords(b, 0, YKTimeValueZero);
            EXPECT_EQ(a[0], b[0]) << "rewrite the template with VELORA_WRITE_FACE_TEMPLATE=1";
            EXPECT_EQ(a[1], b[1]);
        }
    }
    const NSRect box = VLPointArrayBoundingBox(VLCurve::pointsFromCurves(curves), 0);
    EXPECT_NEAR(box.origin.x, 0, 1e-6);
    EXPECT_NEAR(box.size.height, 1, 1e-6);
    // Fresh curves on every call.
    EXPECT_NE(VLFaceTemplateCurves().front(), curves.front());
}

TEST(FaceTemplate, ArchivesThatAreNoCurveListGiveNoCurves) {
    auto curve = std::make_shared<VLCurve>();
    EXPECT_TRUE(VLFaceTemplateCurvesFromData(archived(curve)).empty()); // root is a curve, not a list
    // The same curve twice and an element that is no curve: the curve once.
    auto list = NSArray::make({curve, curve, VLLayer::layer()});
    EXPECT_EQ(VLFaceTemplateCurvesFromData(archived(list)).size(), 1u);
    EXPECT_THROW(VLFaceTemplateCurvesFromData({1, 2, 3}), NSException);
}

// ---- fitting the template ----------------------------------------------------------------------------------

NSRect boxOnStack(const std::vector<std::shared_ptr<VLCurve>>& curves, int64_t which, _YKTimeValue time) {
    double minX = 1e9, minY = 1e9, maxX = -1e9, maxY = -1e9;
    for (const auto& point : VLCurve::pointsFromCurves(curves)) {
        float c[2];
        point->getCoords(c, which, time);
        minX = std::min<double>(minX, c[0]), maxX = std::max<double>(maxX, c[0]);
        minY = std::min<double>(minY, c[1]), maxY = std::max<double>(maxY, c[1]);
    }
    return NSMakeRect(minX, minY, maxX - minX, maxY - minY);
}

void expectRectNear(const NSRect& a, const NSRect& b, double eps = 1e-5) {
    EXPECT_NEAR(a.origin.x, b.origin.x, eps);
    EXPECT_NEAR(a.origin.y, b.origin.y, eps);
    EXPECT_NEAR(a.size.width, b.size.width, eps);
    EXPECT_NEAR(a.size.height, b.size.height, eps);
}

TEST(FaceCurves, TemplateFillsTheFrameOnEveryStackAtEveryTimeAsOneUndoStep) {
    ModelFixture f(0);
    // A movie first: its stack has times of its own, where the template's keyframe time means something.
    f.target->addTexture(std::make_shared<StandInMovieTexture>());
    f.target->addTexture(std::make_shared<PMTexture>());
    f.target->stackAtIndex(0)->setAnimated(true);
    f.target->addCurve();
    f.undo()->removeAllActions();
    // Recording, away from time 0: the face must not keep the template's shape at the template's own time.
    f.document.setEditingTime(seconds(2));
    const NSRect frame = NSMakeRect(0.3, 0.2, 0.25, 0.4);

    f.target->addFaceWithFrame(frame);

    ASSERT_EQ(f.target->curveCount(), 8u);
    const std::vector<std::shared_ptr<VLCurve>> face(f.target->curves().begin() + 1, f.target->curves().end());
    EXPECT_EQ(f.target->selectedCurveIndices(), (std::set<uint64_t>{1, 2, 3, 4, 5, 6, 7}));
    for (int64_t stack = 0; stack < 3; ++stack)
        for (double t : {0.0, 2.0, 4.0})
            expectRectNear(boxOnStack(face, stack, seconds(t)), frame);
    for (const auto& point : VLCurve::pointsFromCurves(face))
        EXPECT_EQ(point->stackCount(), 3u);
    EXPECT_TRUE(f.document.isRecording());

    f.undo()->undo();
    EXPECT_EQ(f.target->curveCount(), 1u);
    EXPECT_FALSE(f.undo()->canUndo());
}

TEST(FaceCurves, DetectionRectangleBecomesItsMiddleSeventyPercentWithTheOriginAtTheBottom) {
    struct Case {
        int x, y, width, height, imageWidth, imageHeight;
        NSRect frame;
    };
    const Case cases[] = {
        {100, 50, 200, 200, 400, 400, NSMakeRect(0.325, 0.375, 0.35, 0.5)},
        {0, 0, 400, 200, 400, 200, NSMakeRect(0.15, 0, 0.7, 1)},
        {300, 100, 100, 100, 400, 200, NSMakeRect(0.7875, 0, 0.175, 0.5)},
    };
    for (const auto& c : cases)
        expectRectNear(VLFaceFrameForDetection(c.x, c.y, c.width, c.height, c.imageWidth, c.imageHeight), c.frame,
                       1e-12);
}

TEST(FaceCurves, SharedOpenCVImageOnlyForPackedGreyBitmaps) {
    auto grey = std::make_shared<NSBitmapImageRep>(5, 3, 8, 1, false, false, NSCalibratedWhiteColorSpace, 0u);
    cv::Mat mat;
    ASSERT_TRUE(yk_getSharedCvMat(*grey, &mat));
    EXPECT_EQ(mat.cols, 5);
    EXPECT_EQ(mat.rows, 3);
    mat.at<uint8_t>(2, 4) = 77; // the bitmap's own memory
    EXPECT_EQ(grey->rowAt(2)[4], 77);
    EXPECT_FALSE(yk_getSharedCvMat(*grey, nullptr));

    cv::Mat untouched(1, 1, CV_8UC1);
    const auto before = untouched.data;
    auto padded = std::make_shared<NSBitmapImageRep>(5, 3, 8, 1, false, false, NSCalibratedWhiteColorSpace, 0u, 16);
    EXPECT_FALSE(yk_getSharedCvMat(*padded, &untouched));
    EXPECT_FALSE(yk_getSharedCvMat(*NSBitmapImageRep::alphaFirstBitmap(4, 4), &untouched));
    EXPECT_EQ(untouched.data, before);
}

// ---- detection on pictures ---------------------------------------------------------------------------------

/// The public-domain face of tests/data/faces, enlarged to size x size pixels.
std::shared_ptr<NSBitmapImageRep> facePicture(int size) {
    std::string error;
    auto face = YKImageTool::repFromPictureFile(sourceFolder() / "tests" / "data" / "faces" / "astronaut-face.jpg",
                                                4096, &error);
    if (!face)
        ADD_FAILURE() << error;
    return face ? YKImageTool::repFromRep(face, CGSize{double(size), double(size)}) : nullptr;
}

/// A light grey picture of width x height with `pictures` pasted at the given left edges, top-aligned.
std::shared_ptr<NSBitmapImageRep> collage(int width, int height,
                                          const std::vector<std::pair<int, std::shared_ptr<NSBitmapImageRep>>>& pictures) {
    auto out = NSBitmapImageRep::alphaFirstBitmap(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = out->rowAt(y) + 4 * x;
            p[0] = 255, p[1] = p[2] = p[3] = 200;
        }
    for (const auto& [left, picture] : pictures)
        for (int y = 0; y < picture->pixelsHigh() && y < height; ++y)
            std::copy_n(picture->rowAt(y), 4 * picture->pixelsWide(), out->rowAt(y) + 4 * left);
    return out;
}

/// A face-free picture: sky above a field, smooth gradients only.
std::shared_ptr<NSBitmapImageRep> landscape() {
    auto out = NSBitmapImageRep::alphaFirstBitmap(600, 400);
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 600; ++x) {
            uint8_t* p = out->rowAt(y) + 4 * x;
            p[0] = 255;
            if (y < 250)
                p[1] = uint8_t(90 + y / 4), p[2] = uint8_t(140 + y / 5), p[3] = 230;
            else
                p[1] = uint8_t(60 + x / 20), p[2] = uint8_t(120 + (y - 250) / 3), p[3] = 40;
        }
    return out;
}

struct DetectionFixture : ModelFixture {
    explicit DetectionFixture(const std::shared_ptr<NSBitmapImageRep>& picture) : ModelFixture(0) {
        target->addTexture(std::make_shared<PMTexture>(picture));
        target->addTexture(std::make_shared<PMTexture>()); // no pixels: nothing to search
        undo()->removeAllActions();
    }
};

double centreX(const NSRect& frame) {
    return frame.origin.x + frame.size.width / 2;
}

TEST(FaceDetection, OneFaceGetsOneFittedTemplateAndNoAlert) {
    DetectionFixture f(facePicture(800));
    const VLFaceDetectionResult result = f.target->detectFace();

    EXPECT_TRUE(result.searched);
    ASSERT_EQ(result.facesOnImages.size(), 2u);
    ASSERT_EQ(result.facesOnImages[0].size(), 1u);
    EXPECT_TRUE(result.facesOnImages[1].empty());
    EXPECT_TRUE(result.imagesWithoutFace.empty()) << "a texture without pixels is not searched";
    EXPECT_EQ(result.alertTitleKey(), "");
    EXPECT_EQ(result.alertTitle(), "");
    // The crop shows the head from the hair to the chin: the frame sits in the middle of the picture.
    const NSRect frame = result.facesOnImages[0][0];
    EXPECT_GT(frame.size.width, 0.3);
    EXPECT_NEAR(centreX(frame), 0.5, 0.1);
    EXPECT_NEAR(frame.origin.y + frame.size.height / 2, 0.45, 0.15);
    ASSERT_EQ(f.target->curveCount(), 7u);
    EXPECT_EQ(f.target->selectedCurveIndices().size(), 7u);
    for (int64_t stack = 0; stack < 3; ++stack)
        expectRectNear(boxOnStack(f.target->curves(), stack, seconds(0)), frame);

    // Named in the model's own words, without the menu's access mark.
    EXPECT_EQ(f.undo()->undoActionName(), "Detect Face");
    f.undo()->undo();
    EXPECT_EQ(f.target->curveCount(), 0u);
}

TEST(FaceDetection, TwoFacesGetTwoTemplatesAndTheSeveralFacesAlert) {
    const auto face = facePicture(400);
    DetectionFixture f(collage(900, 400, {{0, face}, {500, face}}));
    const VLFaceDetectionResult result = f.target->detectFace();

    ASSERT_EQ(result.faceCount(), 2u);
    EXPECT_EQ(result.alertTitleKey(), "face_detect_title_more");
    EXPECT_EQ(result.alertMessageKey(), "face_detect_title_more_msg");
    EXPECT_EQ(result.alertTitle(), "Several faces found");
    EXPECT_EQ(result.alertButton(), "OK");
    EXPECT_EQ(f.target->curveCount(), 14u);
    std::vector<double> centres;
    for (const NSRect& frame : result.facesOnImages[0])
        centres.push_back(centreX(frame));
    std::sort(centres.begin(), centres.end());
    EXPECT_NEAR(centres[0], 200 / 900.0, 0.06);
    EXPECT_NEAR(centres[1], 700 / 900.0, 0.06);

    f.undo()->undo(); // both faces are one step
    EXPECT_EQ(f.target->curveCount(), 0u);
}

TEST(FaceDetection, NoFaceAddsNothingAndSaysSo) {
    DetectionFixture f(landscape());
    const VLFaceDetectionResult result = f.target->detectFace();

    EXPECT_TRUE(result.searched);
    EXPECT_EQ(result.faceCount(), 0u);
    EXPECT_EQ(result.alertTitleKey(), "face_detect_title_not_found");
    EXPECT_EQ(result.alertMessageKey(), "face_detect_title_not_found_msg");
    EXPECT_EQ(result.alertTitle(), "No face found");
    EXPECT_EQ(f.target->curveCount(), 0u);
    EXPECT_FALSE(f.undo()->canUndo());
}

TEST(FaceDetection, MoviesAloneSearchNothingAndShowNoAlert) {
    ModelFixture f(0);
    f.target->addTexture(std::make_shared<StandInMovieTexture>(facePicture(400)));
    const VLFaceDetectionResult result = f.target->detectFace();
    EXPECT_FALSE(result.searched);
    EXPECT_EQ(result.alertTitleKey(), "");
    EXPECT_EQ(f.target->curveCount(), 0u);
}

// ---- every picture of the target --------------------------------------------------------------------------

/// Where a face lies on a picture of a test, as the centre of its face curves across the picture.
enum Place { none, left, middle, right };

double centreOf(Place place) {
    return place == left ? 200 / 900.0 : place == middle ? 450 / 900.0 : 700 / 900.0;
}

TEST(FaceDetection, TheCurvesSitOnTheFaceOfEachPictureAndPicturesWithoutOneTakeThePlaceOfTheFirstFace) {
    const auto face = facePicture(400), small = facePicture(200), mid = facePicture(300);
    const std::map<std::string, std::shared_ptr<NSBitmapImageRep>> pictures = {
        {"left", collage(900, 400, {{0, face}})},
        {"right", collage(900, 400, {{500, face}})},
        {"middle", collage(900, 400, {{300, mid}})},
        {"big left, small right", collage(900, 400, {{0, face}, {600, small}})},
        {"landscape", landscape()},
        {"movie", collage(900, 400, {{500, face}})},
    };
    struct Case {
        std::vector<std::string> pictures;
        /// For each set of face curves, where it sits on each picture's stack.
        std::vector<std::vector<Place>> sets;
        std::vector<std::string> withoutFace;
        std::string firstWithFace, alert;
    };
    const Case cases[] = {
        {{"left", "right", "landscape", "movie"},
         {{left, right, left, left}},
         {"Image C"},
         "Image A",
         "face_detect_title_missing"},
        {{"landscape", "right", "left"}, {{right, right, left}}, {"Image A"}, "Image B", "face_detect_title_missing"},
        // The largest faces go together; the second face of the first picture keeps its place on the other.
        {{"big left, small right", "middle"}, {{left, middle}, {right, right}}, {}, "Image A", "face_detect_title_more"},
    };
    for (const Case& c : cases) {
        std::string name;
        for (const auto& picture : c.pictures)
            name += picture + "; ";
        SCOPED_TRACE(name);
        ModelFixture f(0);
        for (const auto& picture : c.pictures)
            f.target->addTexture(picture == "movie" ? std::make_shared<StandInMovieTexture>(pictures.at(picture))
                                                    : std::make_shared<PMTexture>(pictures.at(picture)));
        f.undo()->removeAllActions();
        // Recording, away from time 0: each picture's placement moves its one keyframe, on a movie's stack too.
        f.document.setEditingTime(seconds(2));
        VLRecordingScope recording(&f.document, true);

        const VLFaceDetectionResult result = f.target->detectFace();

        EXPECT_EQ(result.imagesWithoutFace, c.withoutFace);
        EXPECT_EQ(result.firstImageWithFace, c.firstWithFace);
        EXPECT_EQ(result.alertTitleKey(), c.alert);
        ASSERT_EQ(result.faceCount(), c.sets.size());
        ASSERT_EQ(f.target->curveCount(), 7 * c.sets.size());
        for (std::size_t set = 0; set < c.sets.size(); ++set) {
            const std::vector<std::shared_ptr<VLCurve>> curves(f.target->curves().begin() + long(7 * set),
                                                               f.target->curves().begin() + long(7 * set + 7));
            const std::size_t stacks = f.target->stackCount();
            for (std::size_t stack = 0; stack < stacks; ++stack) {
                // The warp stack keeps the first picture's placement.
                const Place place = c.sets[set][stack + 1 < stacks ? stack : 0];
                for (double t : {0.0, 2.0, 4.0})
                    EXPECT_NEAR(centreX(boxOnStack(curves, int64_t(stack), seconds(t))), centreOf(place), 0.06)
                        << "set " << set << ", stack " << stack << ", " << t << " s";
            }
            for (const auto& point : VLCurve::pointsFromCurves(curves)) {
                const auto smart = std::dynamic_pointer_cast<VLSmartPoint>(point);
                ASSERT_NE(smart, nullptr);
                for (std::size_t stack = 0; stack < stacks; ++stack)
                    ASSERT_EQ(smart->stackAtIndex(stack)->coordCount(), 1) << "stack " << stack;
            }
        }
        // Every picture's own face, as found there: the curves of the first set fill it.
        for (std::size_t image = 0; image < c.pictures.size(); ++image)
            if (!result.facesOnImages[image].empty())
                expectRectNear(boxOnStack({f.target->curves().begin(), f.target->curves().begin() + 7},
                                          int64_t(image), seconds(2)),
                               result.facesOnImages[image][0]);

        // One step, undone and done again as it was.
        const auto placed = boxOnStack(f.target->curves(), 1, seconds(2));
        f.undo()->undo();
        EXPECT_EQ(f.target->curveCount(), 0u);
        EXPECT_FALSE(f.undo()->canUndo());
        f.undo()->redo();
        ASSERT_EQ(f.target->curveCount(), 7 * c.sets.size());
        expectRectNear(boxOnStack(f.target->curves(), 1, seconds(2)), placed);
    }
}

TEST(FaceDetection, TheAlertNamesThePicturesWithoutAFaceInOneSentence) {
    VLFaceDetectionResult result;
    result.searched = true;
    result.facesOnImages = {{NSMakeRect(0.1, 0.1, 0.2, 0.3)}, {}, {}};
    result.imagesWithoutFace = {"Image B", "Image C"};
    result.firstImageWithFace = "Image A";
    EXPECT_EQ(result.alertTitle(), "No face found on some images");
    EXPECT_EQ(result.alertMessage(), "No face was found on Image B, Image C, so the face curves there sit where they "
                                     "are on Image A; move them onto the face by hand.");
    EXPECT_EQ(result.alertButton(), "OK");
}

} // namespace
