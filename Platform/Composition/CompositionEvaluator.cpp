/*
 * Runs a composition's steps in order, or reduces the whole chain to per-pixel colour functions
 * where that is possible. For each step the arguments are resolved to filter values from the
 * caller's inputs, the output size, the time and the images of earlier steps, and the resulting
 * image is stored under the step's name for later ones. The colour path resolves arguments with
 * the same code but makes no images, so it must give up on anything that needs one. Both paths
 * expect the order and the unique names that loading a composition establishes.
 */
#include "CompositionEvaluator.h"
#include "CIFilter.h"
#include "NSException.h"
#include <algorithm>

namespace {
using Kind = CompositionArgument::Kind;

// State of one evaluation. The composition and inputs are held by reference, so it must not
// outlive the call that made it.
struct Evaluation {
    const Composition& composition;
    const std::map<std::string, CompositionValue>& inputs;
    CGSize size;
    double time;
    std::map<std::string, CIImageRef> stepImages;

    // The result is a number or a non-null image, never monostate. A value of the wrong type
    // counts as unset: an image given to a number input yields that input's default, and a number
    // or null image given to an image input yields the empty image.
    CompositionValue inputValue(const std::string& key) const {
        const CompositionPublishedInput* input = composition.publishedInput(key);
        auto it = inputs.find(key);
        const CompositionValue value = it == inputs.end() ? CompositionValue{} : it->second;
        if (input && input->type == CompositionInputType::Number)
            return std::holds_alternative<double>(value) ? value : CompositionValue{input->defaultNumber};
        const CIImageRef* image = std::get_if<CIImageRef>(&value);
        return image && *image ? value : CompositionValue{CIImage::emptyImage()};
    }

    CIFilterValue filterValue(const CompositionArgument& argument) const {
        const auto& v = argument.values;
        switch (argument.kind) {
        case Kind::Number:
            return argument.number;
        case Kind::Input: {
            const CompositionValue value = inputValue(argument.name);
            if (const double* number = std::get_if<double>(&value))
                return *number;
            return std::get<CIImageRef>(value);
        }
        case Kind::Step:
            // The image must already be stored, since at() throws for a missing name. Running the
            // steps in file order ensures this.
            return stepImages.at(argument.name);
        case Kind::Vector:
            return CIVector{v[0], v[1], v[2], v[3]};
        case Kind::Color:
            return CIColor{v[0], v[1], v[2], v[3]};
        case Kind::Rect:
            return CGRectMake(v[0], v[1], v[2], v[3]);
        case Kind::RelativeRect:
            // Fractions scale with the output: [0.5, 0, 0.5, 1] at 640 by 480 gives x 320, y 0,
            // width 320, height 480, the right half.
            return CGRectMake(v[0] * size.width, v[1] * size.height, v[2] * size.width, v[3] * size.height);
        case Kind::Transform:
            return CGAffineTransformMake(v[0], v[1], v[2], v[3], v[4], v[5]);
        case Kind::Time:
            return time * argument.number;
        }
        return {};
    }

    CIImageRef run(const CompositionStep& step) const {
        std::map<std::string, CIFilterValue> values;
        for (const auto& [key, argument] : step.arguments)
            values[key] = filterValue(argument);
        if (step.filter == kCompositionFitFilter) {
            // A missing argument and one of the wrong type both end as a null pointer. Without an
            // image the step fails; without a rectangle it uses the whole output; without
            // inputFill it fits inside.
            auto image = values.count(kCIInputImageKey) ? std::get_if<CIImageRef>(&values[kCIInputImageKey]) : nullptr;
            auto rect = values.count("inputRect") ? std::get_if<CGRect>(&values["inputRect"]) : nullptr;
            auto fill = values.count("inputFill") ? std::get_if<double>(&values["inputFill"]) : nullptr;
            if (!image || !*image)
                return nullptr;
            const CGRect into = rect ? *rect : CGRectMake(0, 0, size.width, size.height);
            return CIFilterOutputOrNothing(step.filter, [&] { return CompositionFitImage(*image, into, fill && *fill != 0); });
        }
        // Not tested for null, because loading refuses a step whose filter cannot be created.
        auto filter = CIFilter::filterWithName(step.filter);
        for (const auto& [key, value] : values)
            filter->setValue(value, key);
        return filter->outputImage();
    }
};
} // namespace

// Scales by the smaller of the two side ratios to fit inside, or the larger to cover. A 400 by 200
// image in a 100 by 100 rectangle has ratios 0.25 and 0.5: fitting gives 100 by 50, placed 25 down
// the y axis, while filling gives 200 by 100, placed at x -50 and cropped.
CIImageRef CompositionFitImage(const CIImageRef& image, const CGRect& rect, bool fill) {
    const CGRect extent = image->extent();
    // Keeps zero sizes out of the divisions below. An infinite image has no size to scale from, so
    // it is cropped to the rectangle instead.
    if (image->isEmpty() || image->isInfinite() || extent.size.width <= 0 || extent.size.height <= 0 ||
        rect.size.width <= 0 || rect.size.height <= 0)
        return image->isInfinite() ? image->imageByCroppingToRect(rect) : CIImage::emptyImage();
    const double sx = rect.size.width / extent.size.width;
    const double sy = rect.size.height / extent.size.height;
    const double scale = fill ? std::max(sx, sy) : std::min(sx, sy);
    const double width = extent.size.width * scale;
    const double height = extent.size.height * scale;
    // The order matters: the image's corner moves to the origin first, so that scaling does not
    // shift it, and the centring offset, measured in output pixels, comes last.
    CGAffineTransform transform = CGAffineTransformMakeTranslation(-extent.origin.x, -extent.origin.y);
    transform = CGAffineTransformConcat(transform, CGAffineTransformMakeScale(scale, scale));
    transform = CGAffineTransformConcat(
        transform, CGAffineTransformMakeTranslation(rect.origin.x + (rect.size.width - width) / 2,
                                                    rect.origin.y + (rect.size.height - height) / 2));
    return image->imageByApplyingTransformLanczos(transform)->imageByCroppingToRect(rect);
}

CIImageRef CompositionEvaluate(const Composition& composition, const std::map<std::string, CompositionValue>& inputs,
                               CGSize size, double time) {
    Evaluation evaluation{composition, inputs, size, time, {}};
    for (const CompositionStep& step : composition.steps()) {
        CIImageRef image = evaluation.run(step);
        // One failed step ends the evaluation, even if the output does not depend on it.
        if (!image)
            return nullptr;
        evaluation.stepImages[step.name] = std::move(image);
    }
    CIImageRef result;
    // Steps are looked up first, then inputs. If the output names a number input there is no
    // image, and the result is nullptr.
    if (auto it = evaluation.stepImages.find(composition.output()); it != evaluation.stepImages.end())
        result = it->second;
    else if (const CompositionValue value = evaluation.inputValue(composition.output());
             std::holds_alternative<CIImageRef>(value))
        result = std::get<CIImageRef>(value);
    if (!result)
        return nullptr;
    // Gives an infinite result, such as a plain colour, finite bounds.
    return result->imageByCroppingToRect(CGRectMake(0, 0, size.width, size.height));
}

std::optional<std::vector<CIColorFunction>>
CompositionColorFunctions(const Composition& composition, const std::string& imageKey,
                          const std::map<std::string, CompositionValue>& inputs, CGSize size, double time) {
    const CompositionPublishedInput* image = composition.publishedInput(imageKey);
    if (!image || image->type != CompositionInputType::Image)
        return std::nullopt;
    const Evaluation evaluation{composition, inputs, size, time, {}};
    std::vector<CIColorFunction> functions;
    // The link the next step must take as its image: first the published input, then the step just
    // handled. With steps "a" and "b", "a" must take { Input: imageKey } and "b" must take { Step:
    // "a" }.
    std::string previous = imageKey;
    Kind previousKind = Kind::Input;
    for (const CompositionStep& step : composition.steps()) {
        auto filter = CIFilter::filterWithName(step.filter);
        if (!filter)
            return std::nullopt; // the composition's own steps ("Fit") place pixels
        bool takesChain = false;
        for (const auto& [key, argument] : step.arguments) {
            const bool chained = argument.kind == previousKind && argument.name == previous;
            if (key == kCIInputImageKey && chained) {
                takesChain = true;
                continue;
            }
            if (argument.kind == Kind::Step || argument.kind == Kind::Input) {
                // No images are made here, so resolving a step reference would throw in
                // stepImages.at; it gets an empty value instead. A reference to a number input
                // resolves to a double and is allowed.
                const CIFilterValue value =
                    argument.kind == Kind::Step ? CIFilterValue{} : evaluation.filterValue(argument);
                if (!std::holds_alternative<double>(value))
                    return std::nullopt; // another image comes in
            }
            filter->setValue(evaluation.filterValue(argument), key);
        }
        // Asked for after the loop, when the step's other arguments have been set on the filter. A
        // step that does not take the chain as its inputImage ends the attempt.
        CIColorFunction function = takesChain ? filter->colorFunction() : nullptr;
        if (!function)
            return std::nullopt;
        functions.push_back(std::move(function));
        previous = step.name;
        previousKind = Kind::Step;
    }
    // The output must be the chain's last link. With no steps that is the image input itself,
    // which gives the empty list; an output naming an earlier step gives nullopt.
    if (composition.output() != previous)
        return std::nullopt;
    return functions;
}
