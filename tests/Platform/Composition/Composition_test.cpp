/*
 * Checks the path from a composition's property list to a finished image. Parsing either yields a
 * composition whose inputs, steps and output can be read back, or throws an NSException with a
 * reason. Evaluation then takes that composition with input values, an output size and a time, and
 * returns an image, or null when a step asks for too much. The helpers build the XML text piece by
 * piece, so that a test can spoil one piece and keep the rest well formed.
 */
#include "Composition.h"
#include "CompositionEvaluator.h"
#include "NSBundle.h"
#include "NSException.h"
#include <gtest/gtest.h>
#include <opencv2/core.hpp>

namespace {
// The body goes inside the top-level dictionary, so it has to be a run of key and value pairs.
std::string plist(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>" + body + "</dict></plist>";
}

const std::string kFormat = "<key>CompositionFormat</key><integer>1</integer>";
const std::string kImageInput = "<key>PublishedInputs</key><array><dict><key>Key</key><string>picture</string>"
                                "<key>Type</key><string>image</string></dict></array>";

std::string step(const std::string& name, const std::string& filter, const std::string& inputs) {
    return "<dict><key>Name</key><string>" + name + "</string><key>Filter</key><string>" + filter +
           "</string><key>Inputs</key><dict>" + inputs + "</dict></dict>";
}
// The same shape serves both references: kind "Input" names a published input, kind "Step" an
// earlier step.
std::string reference(const std::string& kind, const std::string& name) {
    return "<dict><key>" + kind + "</key><string>" + name + "</string></dict>";
}

// A solid image of one premultiplied colour over (x, y, w, h).
CIImageRef solid(double x, double y, int w, int h, cv::Scalar rgba) {
    // cv::Mat takes rows before columns, hence h before w. The point places the image's origin, so
    // an image need not start at (0, 0).
    return CIImage::imageWithPixels(cv::Mat(h, w, CV_32FC4, rgba), CGPoint{x, y});
}
} // namespace

TEST(Composition, ReadsInputsStepsAndOutput) {
    // The two steps between them use three kinds of argument: a reference, a value that grows with
    // time, and a rectangle relative to the output.
    const auto composition = Composition::compositionWithData(plist(
        kFormat +
        "<key>PublishedInputs</key><array>"
        "<dict><key>Key</key><string>picture</string><key>Type</key><string>image</string></dict>"
        "<dict><key>Key</key><string>amount</string><key>Type</key><string>number</string>"
        "<key>Default</key><real>2.5</real></dict></array>"
        "<key>Steps</key><array>" +
        step("blurred", "CIGaussianBlur",
             "<key>inputImage</key>" + reference("Input", "picture") +
                 "<key>inputRadius</key><dict><key>Time</key><real>2</real></dict>") +
        step("framed", "Fit",
             "<key>inputImage</key>" + reference("Step", "blurred") +
                 "<key>inputRect</key><dict><key>RelativeRect</key><array><real>0</real><real>0</real>"
                 "<integer>1</integer><real>0.5</real></array></dict>") +
        "</array><key>Output</key><string>framed</string>"));
    // The keys come back in the order of the file, not sorted: picture stands before amount.
    EXPECT_EQ(composition->inputKeys(), (std::vector<std::string>{"picture", "amount"}));
    EXPECT_EQ(composition->publishedInput("amount")->defaultNumber, 2.5);
    ASSERT_EQ(composition->steps().size(), 2u);
    const CompositionArgument& rect = composition->steps()[1].arguments.at("inputRect");
    EXPECT_EQ(rect.kind, CompositionArgument::Kind::RelativeRect);
    // The third number of the rectangle is written as an integer and the others as reals; both
    // forms must be read as numbers.
    EXPECT_EQ(rect.values[2], 1);
    EXPECT_EQ(composition->steps()[0].arguments.at("inputRadius").kind, CompositionArgument::Kind::Time);
    EXPECT_EQ(composition->output(), "framed");
}

TEST(Composition, RefusesMalformedFilesWithAClearError) {
    // A valid list of one step. It ends in the eight characters of the closing array tag, which
    // the case with a numeric output cuts off with size() - 8 and then adds again.
    const std::string useBlur = "<key>Steps</key><array>" +
                                step("a", "CIGaussianBlur", "<key>inputImage</key>" + reference("Input", "picture")) +
                                "</array>";
    // The cases run from the outside in: the file as a whole, its format number and output, then
    // the inputs, steps, references and argument values. The last one is 1,048,577 spaces, one
    // byte more than 1 MiB.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"not a property list", "this is not a composition"},
        {"a foreign property list", plist("<key>rootPatch</key><dict/>")},
        {"another format version", plist("<key>CompositionFormat</key><integer>2</integer>" + kImageInput +
                                         "<key>Steps</key><array/><key>Output</key><string>picture</string>")},
        {"no output", plist(kFormat + kImageInput + "<key>Steps</key><array/>")},
        {"an unknown output", plist(kFormat + kImageInput + "<key>Steps</key><array/><key>Output</key><string>x</string>")},
        {"an unknown input type", plist(kFormat +
                                        "<key>PublishedInputs</key><array><dict><key>Key</key><string>p</string>"
                                        "<key>Type</key><string>sound</string></dict></array><key>Steps</key><array/>"
                                        "<key>Output</key><string>p</string>")},
        {"an unknown filter", plist(kFormat + kImageInput + "<key>Steps</key><array>" + step("a", "NoSuchFilter", "") +
                                    "</array><key>Output</key><string>a</string>")},
        {"a reference to a later step",
         plist(kFormat + kImageInput + "<key>Steps</key><array>" +
               step("a", "CIGaussianBlur", "<key>inputImage</key>" + reference("Step", "b")) +
               step("b", "CIGaussianBlur", "<key>inputImage</key>" + reference("Input", "picture")) +
               "</array><key>Output</key><string>b</string>")},
        {"a step referring to itself",
         plist(kFormat + kImageInput + "<key>Steps</key><array>" +
               step("a", "CIGaussianBlur", "<key>inputImage</key>" + reference("Step", "a")) +
               "</array><key>Output</key><string>a</string>")},
        {"an unknown input", plist(kFormat + kImageInput + "<key>Steps</key><array>" +
                                   step("a", "CIGaussianBlur", "<key>inputImage</key>" + reference("Input", "nope")) +
                                   "</array><key>Output</key><string>a</string>")},
        {"a step named like an input", plist(kFormat + kImageInput + "<key>Steps</key><array>" +
                                             step("picture", "CIGaussianBlur", "") +
                                             "</array><key>Output</key><string>picture</string>")},
        {"a short vector", plist(kFormat + kImageInput + "<key>Steps</key><array>" +
                                 step("a", "CIColorMatrix",
                                      "<key>inputRVector</key><dict><key>Vector</key><array><real>1</real></array>"
                                      "</dict>") +
                                 "</array><key>Output</key><string>a</string>")},
        {"a value of two kinds", plist(kFormat + kImageInput + "<key>Steps</key><array>" +
                                       step("a", "CIGaussianBlur",
                                            "<key>inputImage</key><dict><key>Input</key><string>picture</string>"
                                            "<key>Step</key><string>picture</string></dict>") +
                                       "</array><key>Output</key><string>a</string>")},
        {"a text where a number belongs", plist(kFormat + kImageInput + useBlur.substr(0, useBlur.size() - 8) +
                                                "</array><key>Output</key><integer>3</integer>")},
        {"too many bytes", std::string((1 << 20) + 1, ' ')},
    };
    for (const auto& c : cases) {
        // A plain try block is used instead of EXPECT_THROW because the name and the reason of the
        // exception are checked as well.
        try {
            Composition::compositionWithData(c.bytes);
            // Records the failure without leaving the test, so the remaining cases still run.
            ADD_FAILURE() << "accepted " << c.what;
        } catch (const NSException& e) {
            EXPECT_EQ(e.name(), "Bad composition") << c.what;
            EXPECT_FALSE(e.reason().empty()) << c.what;
        }
    }
    // A file that cannot be opened is reported by an exception of the same type, not by a null
    // composition.
    EXPECT_THROW(Composition::compositionWithFile("/nonexistent/file.qtz"), NSException);
}

TEST(CompositionFitImage, FitsInsideOrFillsTheRectangleCentred) {
    // The image is twice as wide as high and starts at (5, 5); that offset must not show in the
    // placed result.
    const CIImageRef wide = solid(5, 5, 40, 20, cv::Scalar(1, 0, 0, 1));
    // Fitting takes the smaller scale, min(20 / 40, 20 / 20) = 0.5. The image becomes 20 x 10 and
    // is centred with (20 - 10) / 2 = 5 below and above.
    const CGRect fitted = CompositionFitImage(wide, CGRectMake(0, 0, 20, 20), false)->extent();
    EXPECT_DOUBLE_EQ(fitted.origin.x, 0);
    EXPECT_DOUBLE_EQ(fitted.origin.y, 5);
    EXPECT_DOUBLE_EQ(fitted.size.width, 20);
    EXPECT_DOUBLE_EQ(fitted.size.height, 10);
    // Filling takes the larger scale, max(0.5, 1) = 1. The image would stay 40 wide, so the
    // overhang on both sides is cut off and the extent equals the rectangle.
    const CGRect filled = CompositionFitImage(wide, CGRectMake(0, 0, 20, 20), true)->extent();
    EXPECT_DOUBLE_EQ(filled.origin.x, 0);
    EXPECT_DOUBLE_EQ(filled.size.width, 20);
    EXPECT_DOUBLE_EQ(filled.size.height, 20);
    // An empty image has no size to derive a scale from, so it has to come back empty.
    EXPECT_TRUE(CompositionFitImage(CIImage::emptyImage(), CGRectMake(0, 0, 20, 20), false)->isEmpty());
}

TEST(CompositionEvaluate, UnsetInputsAreTransparentAndTheResultHasTheOutputSize) {
    const auto path = NSBundle::mainBundle()->pathForResource("quicklook", "qtz");
    ASSERT_TRUE(path);
    const auto quicklook = Composition::compositionWithFile(*path);
    EXPECT_EQ(quicklook->inputKeys(), (std::vector<std::string>{"imageA", "imageB", "previewImage"}));

    const CIImageRef nothing = CompositionEvaluate(*quicklook, {}, CGSizeMake(64, 32), 0);
    // An empty image and a null one mean different things: unset inputs give a result with nothing
    // in it, while null stands for a frame that failed.
    ASSERT_TRUE(nothing);
    EXPECT_TRUE(nothing->isEmpty());

    std::map<std::string, CompositionValue> inputs{{"imageA", solid(0, 0, 10, 10, cv::Scalar(1, 0, 0, 1))},
                                                   {"imageB", solid(0, 0, 30, 10, cv::Scalar(0, 0, 1, 1))}};
    const CIImageRef pair = CompositionEvaluate(*quicklook, inputs, CGSizeMake(64, 32), 0);
    ASSERT_TRUE(pair);
    const cv::Mat pixels = pair->renderRegion(CGRectMake(0, 0, 64, 32));
    // Mat::at takes the row first. The output is 64 x 32, so column 16 lies in the middle of the
    // left half, column 48 in the middle of the right half, and row 16 halfway down.
    const cv::Vec4f leftMiddle = pixels.at<cv::Vec4f>(16, 16);
    const cv::Vec4f rightMiddle = pixels.at<cv::Vec4f>(16, 48);
    // At 30 x 10, B is three times as wide as high. Fitted into a half 32 wide it is at most 32 /
    // 3, about 10.7 rows high, so centred it stays clear of row 2.
    const cv::Vec4f aboveRight = pixels.at<cv::Vec4f>(2, 48); // B is wider than its half: margins above and below
    EXPECT_NEAR(leftMiddle[0], 1, 1e-3);
    EXPECT_NEAR(rightMiddle[2], 1, 1e-3);
    EXPECT_NEAR(aboveRight[3], 0, 1e-3);
}

TEST(CompositionEvaluate, DefaultCompositionPassesThePictureThrough) {
    const auto path = NSBundle::mainBundle()->pathForResource("Default", "qtz");
    ASSERT_TRUE(path);
    const auto effect = Composition::compositionWithFile(*path);
    EXPECT_EQ(effect->inputKeys(), (std::vector<std::string>{"inputImage"}));
    const CIImageRef picture = solid(0, 0, 8, 8, cv::Scalar(0.25, 0.5, 0.75, 1));
    // The output is as large as the picture, so nothing is scaled and the pixel can be compared to
    // within 1e-6.
    const CIImageRef result = CompositionEvaluate(*effect, {{"inputImage", picture}}, CGSizeMake(8, 8), 3);
    ASSERT_TRUE(result);
    const cv::Vec4f pixel = result->renderRegion(CGRectMake(0, 0, 8, 8)).at<cv::Vec4f>(3, 3);
    EXPECT_NEAR(pixel[1], 0.5, 1e-6);
}

TEST(CompositionEvaluate, AStepPastTheLimitsFailsThatFrameAlone) {
    // The size is passed as text because it goes straight into the XML; this also lets "1e9" be
    // read in exponent form.
    const auto fitInto = [](const std::string& size) {
        return Composition::compositionWithData(plist(
            kFormat + kImageInput + "<key>Steps</key><array>" +
            step("fitted", "Fit",
                 "<key>inputImage</key>" + reference("Input", "picture") +
                     "<key>inputRect</key><dict><key>Rect</key><array><real>0</real><real>0</real><real>" + size +
                     "</real><real>" + size + "</real></array></dict>") +
            "</array><key>Output</key><string>fitted</string>"));
    };
    // The radius is 1000 times the time, so one composition can give both a harmless and an
    // excessive blur.
    const auto blurByTime = Composition::compositionWithData(
        plist(kFormat + kImageInput + "<key>Steps</key><array>" +
              step("blurred", "CIGaussianBlur",
                   "<key>inputImage</key>" + reference("Input", "picture") +
                       "<key>inputRadius</key><dict><key>Time</key><real>1000</real></dict>") +
              "</array><key>Output</key><string>blurred</string>"));
    const std::map<std::string, CompositionValue> inputs{{"picture", solid(0, 0, 16, 16, cv::Scalar(1, 0, 0, 1))}};

    // The oversized step is refused during evaluation, not while parsing, and the answer is null
    // rather than an exception. The same step with size 32 and the same inputs renders, so it is
    // the size alone that makes the difference.
    EXPECT_EQ(CompositionEvaluate(*fitInto("1e9"), inputs, CGSizeMake(32, 32), 0), nullptr);
    EXPECT_NE(CompositionEvaluate(*fitInto("32"), inputs, CGSizeMake(32, 32), 0), nullptr);
    // Radius 1e7 at time 10000, radius 2 at time 0.002: the huge frame fails, the next one renders.
    EXPECT_EQ(CompositionEvaluate(*blurByTime, inputs, CGSizeMake(32, 32), 10000), nullptr);
    // The same composition object is used again after the failed frame, so a failure must leave
    // nothing behind in it that would stop later frames.
    EXPECT_NE(CompositionEvaluate(*blurByTime, inputs, CGSizeMake(32, 32), 0.002), nullptr);
}
