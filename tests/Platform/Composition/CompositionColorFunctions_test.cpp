/*
 * Checks when a composition can be reduced to a list of colour functions, and that applying the
 * list gives the same pixels as evaluating the composition. The helpers put property list XML
 * together from steps that refer to published inputs or earlier steps by name. The first test
 * counts the functions, or expects no result where a composition does more than recolour the one
 * picture. The second runs both routes on the same picture, number inputs and time and compares
 * the results.
 */
#include "Composition.h"
#include "CompositionEvaluator.h"
#include "NSBundle.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <filesystem>
#include <string>

namespace {

// Publishes the same three inputs whatever the steps are: the images picture and other, and the
// number amount with default 0.25. The output is the name of a step or of an input, so empty steps
// with output "picture" hand the picture straight back.
std::shared_ptr<Composition> composition(const std::string& steps, const std::string& output) {
    return Composition::compositionWithData(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
        "<key>CompositionFormat</key><integer>1</integer><key>PublishedInputs</key><array>"
        "<dict><key>Key</key><string>picture</string><key>Type</key><string>image</string></dict>"
        "<dict><key>Key</key><string>other</string><key>Type</key><string>image</string></dict>"
        "<dict><key>Key</key><string>amount</string><key>Type</key><string>number</string>"
        "<key>Default</key><real>0.25</real></dict></array>"
        "<key>Steps</key><array>" +
        steps + "</array><key>Output</key><string>" + output + "</string></dict></plist>");
}

std::string step(const std::string& name, const std::string& filter, const std::string& inputs) {
    return "<dict><key>Name</key><string>" + name + "</string><key>Filter</key><string>" + filter +
           "</string><key>Inputs</key><dict>" + inputs + "</dict></dict>";
}

// The kind is "Input" for a published input or "Step" for the result of an earlier step.
std::string image(const std::string& kind, const std::string& name) {
    return "<key>inputImage</key><dict><key>" + kind + "</key><string>" + name + "</string></dict>";
}

// Three links of one chain: inverted reads the picture, grey reads inverted, and brighter reads
// grey. They have to be joined in this order, as a step may refer only to steps before it.
const std::string invertPicture = step("inverted", "CIColorInvert", image("Input", "picture"));
// The saturation is taken from amount, so it is 0.25 unless the caller sets that input.
const std::string greyInverted = step("grey", "CIColorControls",
                                      image("Step", "inverted") + "<key>inputSaturation</key><dict><key>Input</key>"
                                                                  "<string>amount</string></dict>");
// The exposure is 0.5 times the time: 0.5 at time 1 and 1.5 at time 3.
const std::string brighterByTime = step("brighter", "CIExposureAdjust",
                                        image("Step", "grey") + "<key>inputEV</key><dict><key>Time</key>"
                                                                "<real>0.5</real></dict>");

// A picture of every kind of pixel: colours across it, alpha down it (opaque, half and nothing).
CIImageRef picture() {
    // Rows 0 to 3 are opaque, 4 to 7 half transparent and 8 to 11 clear. Partly transparent pixels
    // matter because a colour filter that handles premultiplied values wrongly can still look
    // right on opaque ones.
    cv::Mat pixels(12, 16, CV_32FC4);
    for (int y = 0; y < pixels.rows; ++y)
        for (int x = 0; x < pixels.cols; ++x) {
            const float alpha = y < 4 ? 1.0f : y < 8 ? 0.5f : 0.0f;
            // Colours are premultiplied by alpha. At x = 15, y = 5 alpha is 0.5, which gives red
            // 0.5, green 0, blue 0.15.
            pixels.at<cv::Vec4f>(y, x) = cv::Vec4f(x / 15.0f * alpha, (15 - x) / 15.0f * alpha, 0.3f * alpha, alpha);
        }
    return CIImage::imageWithPixels(pixels);
}

} // namespace

TEST(CompositionColorFunctions, AChainOfColourFiltersFromThePictureIsOneFunctionAStep) {
    struct Case {
        const char* name;
        std::shared_ptr<Composition> effect;
        int functions; // -1: not colour functions alone
    };
    // Zero and -1 are different answers: an untouched picture gives an empty list, which is a
    // valid result, while -1 expects no list at all. The refused cases move pixels, read another
    // image, or have an output that is not the end of the chain of steps.
    const Case cases[] = {
        {"the picture as it is", composition("", "picture"), 0},
        {"one colour step", composition(invertPicture, "inverted"), 1},
        {"a chain with a number input and time", composition(invertPicture + greyInverted + brighterByTime, "brighter"),
         3},
        {"a step that moves pixels",
         composition(step("blurred", "CIGaussianBlur", image("Input", "picture")), "blurred"), -1},
        {"the composition's own placing step", composition(step("fitted", "Fit", image("Input", "picture")), "fitted"),
         -1},
        {"a colour step on another picture",
         composition(step("inverted", "CIColorInvert", image("Input", "other")), "inverted"), -1},
        {"a blend with another picture",
         composition(invertPicture + step("over", "CISourceOverCompositing",
                                          image("Step", "inverted") +
                                              "<key>inputBackgroundImage</key><dict><key>Input</key><string>other"
                                              "</string></dict>"),
                     "over"),
         -1},
        {"an output before the last step", composition(invertPicture + greyInverted, "inverted"), -1},
        {"steps beside the picture given back", composition(invertPicture, "picture"), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto functions = CompositionColorFunctions(*c.effect, "picture", {}, CGSizeMake(16, 12), 1);
        if (c.functions < 0) {
            EXPECT_FALSE(functions);
            // There is no list to look at here, so the size check below must not be reached.
            continue;
        }
        ASSERT_TRUE(functions);
        EXPECT_EQ(int(functions->size()), c.functions);
    }
    // Only an image input takes the picture.
    EXPECT_FALSE(CompositionColorFunctions(*composition("", "amount"), "amount", {}, CGSizeMake(16, 12), 0));
}

TEST(CompositionColorFunctions, RunInTurnTheyGiveWhatTheEvaluationGives) {
    // A missing resource gives null instead of dereferencing an empty path; the assertion at the
    // top of the loop then reports it under the effect's name.
    const auto builtIn = [](const char* name) {
        const auto path = NSBundle::mainBundle()->pathForResource(name, "qtz", "Built-in Effects");
        return path ? Composition::compositionWithFile(*path) : nullptr;
    };
    struct Case {
        const char* name;
        std::shared_ptr<Composition> effect;
        std::string imageKey;
        std::map<std::string, CompositionValue> numbers;
        double time;
    };
    // The two chains share their steps and differ in amount and time. At the default the
    // saturation is 0.25 and the exposure 0.5; with amount 0.75 at time 3 they are 0.75 and 1.5.
    // This shows that both values end up in the functions.
    const Case cases[] = {
        {"Black and White", builtIn("Black and White"), "inputImage", {}, 0},
        {"Negative", builtIn("Negative"), "inputImage", {}, 0},
        {"Brighter", builtIn("Brighter"), "inputImage", {}, 0},
        {"a chain at its number's default",
         composition(invertPicture + greyInverted + brighterByTime, "brighter"),
         "picture",
         {},
         1},
        {"a chain with its number set, later",
         composition(invertPicture + greyInverted + brighterByTime, "brighter"),
         "picture",
         {{"amount", 0.75}},
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.effect);
        const CGSize size = CGSizeMake(16, 12);
        // Only the key of the picture is passed, not the picture itself: the functions are worked
        // out from the steps, the numbers, the size and the time, without any pixels.
        const auto functions = CompositionColorFunctions(*c.effect, c.imageKey, c.numbers, size, c.time);
        ASSERT_TRUE(functions);
        std::map<std::string, CompositionValue> inputs = c.numbers;
        // The evaluation does need the picture, so it is added to a copy of the numbers under the
        // effect's own image key.
        inputs[c.imageKey] = picture();
        const CIImageRef evaluated = CompositionEvaluate(*c.effect, inputs, size, c.time);
        ASSERT_TRUE(evaluated);
        CIImageRef chained = picture();
        // The order of the list counts: each function takes the result of the one before, as the
        // steps do.
        for (const CIColorFunction& function : *functions)
            chained = CIApplyColorFunction(chained, function);
        const CGRect frame = CGRectMake(0, 0, 16, 12);
        const cv::Mat expected = evaluated->renderRegion(frame), got = chained->renderRegion(frame);
        // NORM_INF is the largest difference in any channel of any pixel, so a single wrong pixel
        // fails the comparison.
        EXPECT_LE(cv::norm(expected, got, cv::NORM_INF), 1e-6);
        // Two routes that both left the picture alone would also agree, so the result has to
        // differ from the source by more than 0.1 somewhere.
        EXPECT_GT(cv::norm(picture()->renderRegion(frame), got, cv::NORM_INF), 0.1) << "the effect does something";
    }
}
