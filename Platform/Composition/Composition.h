#pragma once
#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

/// Kinds of the values a composition publishes for its caller to set.
enum class CompositionInputType { Image, Number };

struct CompositionPublishedInput {
    std::string key;
    CompositionInputType type = CompositionInputType::Image;
    double defaultNumber = 0; ///< the value of a number input nobody set
};

/// A value given to one input of a step's filter.
struct CompositionArgument {
    enum class Kind {
        Number,       ///< `number`
        Input,        ///< the published input named `name`
        Step,         ///< the output image of the earlier step named `name`
        Vector,       ///< `values[0..3]`
        Color,        ///< red, green, blue, alpha in `values[0..3]`
        Rect,         ///< x, y, width, height in pixels of the output
        RelativeRect, ///< x, y, width, height as fractions of the output size
        Transform,    ///< a, b, c, d, tx, ty
        Time,         ///< the composition time in seconds × `number`
    };
    Kind kind = Kind::Number;
    double number = 0;
    std::string name;
    std::array<double, 6> values{};
};

/// One filter application: the filter's name and its inputs by key.
struct CompositionStep {
    std::string name;
    std::string filter;
    std::map<std::string, CompositionArgument> arguments;
};

/// A composition: the inputs it publishes and a chain of image-filter steps, each of which may use the published
/// inputs and the images of earlier steps; `output()` names the step (or input) whose image is the result.
///
/// Stored as a property list (XML or binary) of our own:
///   CompositionFormat  integer 1
///   PublishedInputs    array of { Key: string, Type: "image" | "number", Default: number (optional) }
///   Steps              array of { Name: string, Filter: string, Inputs: { key: value } }
///   Output             string, a step or input name
/// where an input value is a number, or a one-entry dictionary: { Input: name }, { Step: name },
/// { Vector: [4 numbers] }, { Color: [r, g, b, a] }, { Rect: [x, y, w, h] }, { RelativeRect: [x, y, w, h] },
/// { Transform: [a, b, c, d, tx, ty] } or { Time: factor }.
class Composition {
public:
    /// Reads a composition file. Files are untrusted: anything malformed, an unknown filter, a reference to a
    /// later or unknown step, a duplicate name or a file above 1 MiB raises NSException ("Bad composition") with
    /// the reason.
    static std::shared_ptr<Composition> compositionWithFile(const std::filesystem::path& path);
    static std::shared_ptr<Composition> compositionWithData(const std::string& bytes);

    const std::vector<CompositionPublishedInput>& publishedInputs() const { return inputs_; }
    const std::vector<CompositionStep>& steps() const { return steps_; }
    const std::string& output() const { return output_; }

    /// The published input keys, in file order.
    std::vector<std::string> inputKeys() const;
    /// The published input of that key, or nullptr.
    const CompositionPublishedInput* publishedInput(const std::string& key) const;

    /// Whether a step may name this filter (the filter layer's built-in filters and the composition's own "Fit").
    static bool isKnownFilter(const std::string& name);

private:
    std::vector<CompositionPublishedInput> inputs_;
    std::vector<CompositionStep> steps_;
    std::string output_;
};

/// Name of the composition's own step that scales an image (inputImage) uniformly into a rectangle (inputRect),
/// centred: inside it when inputFill is 0, covering and cropped to it when inputFill is 1.
inline const std::string kCompositionFitFilter = "Fit";
