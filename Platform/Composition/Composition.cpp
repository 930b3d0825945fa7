/*
 * Turns property-list bytes into a Composition, or raises at the first entry that breaks a rule.
 * The file path checks the size, reads the bytes and hands them to the data path, where small
 * typed readers pull out members, numbers and names. Inputs are parsed before steps, and steps in
 * file order, because each reference is checked against the names collected so far. A composition
 * that loads therefore has unique names, known filters and only backward references, which the
 * evaluator relies on when it runs the steps in one pass.
 */
#include "Composition.h"
#include "CIFilter.h"
#include "NSException.h"
#include "NSPropertyListValue.h"
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>

namespace {
constexpr std::uintmax_t kMaxFileBytes = 1 << 20;
constexpr std::size_t kMaxSteps = 1000;

// The helpers below carry on after a failed check as if it had passed, for example by
// dereferencing an iterator, so this must not return.
[[noreturn]] void bad(const std::string& reason) { NSException::raise("Bad composition", reason); }

const NSPropertyListValue& member(const NSPropertyListDictionary& dictionary, const std::string& key,
                                  const std::string& where) {
    auto it = dictionary.find(key);
    if (it == dictionary.end())
        bad(where + " lacks " + key);
    return it->second;
}

// The match is exact, with no conversion between types. The reference points into the given value,
// so the property list must outlive its use.
template <class T> const T& as(const NSPropertyListValue& value, const std::string& what) {
    const T* typed = value.get<T>();
    if (!typed)
        bad(what + " has the wrong type");
    return *typed;
}

// Accepts integers and reals, since a property list stores 1 and 1.0 as different types. NaN and
// infinities are refused here, so they do not reach sizes or filter values.
double number(const NSPropertyListValue& value, const std::string& what) {
    double result = 0;
    if (const auto* i = value.get<std::int64_t>())
        result = static_cast<double>(*i);
    else if (const auto* d = value.get<double>())
        result = *d;
    else
        bad(what + " is not a number");
    if (!std::isfinite(result))
        bad(what + " is not finite");
    return result;
}

// The limit of 256 counts bytes, not characters, so a name in a multi-byte script may hold fewer
// letters.
std::string name(const NSPropertyListValue& value, const std::string& what) {
    const std::string& text = as<std::string>(value, what);
    if (text.empty() || text.size() > 256)
        bad(what + " is empty or too long");
    return text;
}

// A bare number becomes Kind::Number, the default kind; anything else must be a dictionary whose
// single key selects the kind. For example { Time: 0.5 } gives kind Time with number 0.5, which
// evaluates to 2 at four seconds.
CompositionArgument argument(const NSPropertyListValue& value, const std::string& what) {
    CompositionArgument result;
    if (value.is<std::int64_t>() || value.is<double>()) {
        result.number = number(value, what);
        return result;
    }
    const auto& dictionary = as<NSPropertyListDictionary>(value, what);
    if (dictionary.size() != 1)
        bad(what + " must have exactly one entry");
    const auto& [kind, content] = *dictionary.begin();
    using Kind = CompositionArgument::Kind;
    // Maps each array kind to the count of numbers it needs. A new kind must not need more than
    // six unless CompositionArgument::values grows with it.
    static const std::map<std::string, std::pair<Kind, std::size_t>> arrays = {
        {"Vector", {Kind::Vector, 4}}, {"Color", {Kind::Color, 4}},         {"Rect", {Kind::Rect, 4}},
        {"RelativeRect", {Kind::RelativeRect, 4}}, {"Transform", {Kind::Transform, 6}},
    };
    // Just the name is taken here. Whether it exists is checked in compositionWithData, which
    // knows the inputs and the steps read so far.
    if (kind == "Input" || kind == "Step") {
        result.kind = kind == "Input" ? Kind::Input : Kind::Step;
        result.name = name(content, what);
    } else if (kind == "Time") {
        result.kind = Kind::Time;
        result.number = number(content, what);
    } else if (auto it = arrays.find(kind); it != arrays.end()) {
        result.kind = it->second.first;
        const auto& list = as<NSPropertyListArray>(content, what);
        // The exact count also keeps the loop below inside the six-element values array.
        if (list.size() != it->second.second)
            bad(what + ": " + kind + " needs " + std::to_string(it->second.second) + " numbers");
        for (std::size_t i = 0; i < list.size(); ++i)
            result.values[i] = number(list[i], what);
    } else {
        bad(what + ": unknown value kind " + kind);
    }
    return result;
}
} // namespace

// For other names than "Fit" the test is whether the filter layer can create the filter, so
// filters added there are accepted without a list to update here.
bool Composition::isKnownFilter(const std::string& filterName) {
    return filterName == kCompositionFitFilter || CIFilter::filterWithName(filterName) != nullptr;
}

std::shared_ptr<Composition> Composition::compositionWithFile(const std::filesystem::path& path) {
    std::error_code error;
    // The error_code overload reports a missing file through error instead of throwing
    // std::filesystem's own exception, so callers see the same NSException as for other failures.
    const auto size = std::filesystem::file_size(path, error);
    if (error)
        bad("cannot read " + path.string());
    if (size > kMaxFileBytes)
        bad(path.string() + " is too large");
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    // A file that has a size but could not be opened leaves the stream failed, and that shows
    // here.
    if (!file)
        bad("cannot read " + path.string());
    return compositionWithData(bytes.str());
}

std::shared_ptr<Composition> Composition::compositionWithData(const std::string& bytes) {
    // Checked again because callers may pass bytes directly, and a file can grow between the size
    // query and the read.
    if (bytes.size() > kMaxFileBytes)
        bad("too large");
    NSPropertyListValue root;
    // The parser's exception is raised anew as "Bad composition", so callers have one exception
    // name to handle for bad content.
    try {
        root = NSPropertyListValueFromData(bytes);
    } catch (const NSException& e) {
        bad(std::string("not a property list: ") + e.what());
    }
    const auto& top = as<NSPropertyListDictionary>(root, "the file");
    // Read as a number, so a real 1.0 passes as well as the integer 1.
    const double format = number(member(top, "CompositionFormat", "the file"), "CompositionFormat");
    if (format != 1)
        bad("unknown format " + std::to_string(format));

    auto composition = std::make_shared<Composition>();
    std::set<std::string> names; // inputs and steps share one name space
    const auto& inputs = as<NSPropertyListArray>(member(top, "PublishedInputs", "the file"), "PublishedInputs");
    for (const NSPropertyListValue& entry : inputs) {
        const auto& dictionary = as<NSPropertyListDictionary>(entry, "a published input");
        CompositionPublishedInput input;
        input.key = name(member(dictionary, "Key", "a published input"), "a published input's key");
        const std::string type = name(member(dictionary, "Type", input.key), input.key + "'s type");
        if (type == "image")
            input.type = CompositionInputType::Image;
        else if (type == "number")
            input.type = CompositionInputType::Number;
        else
            bad(input.key + " has the unknown type " + type);
        // Without this entry the default stays 0. It is parsed for image inputs too, so a
        // malformed one fails the load, but the evaluator uses it for number inputs only.
        if (auto it = dictionary.find("Default"); it != dictionary.end())
            input.defaultNumber = number(it->second, input.key + "'s default");
        if (!names.insert(input.key).second)
            bad("duplicate name " + input.key);
        composition->inputs_.push_back(std::move(input));
    }

    const auto& steps = as<NSPropertyListArray>(member(top, "Steps", "the file"), "Steps");
    if (steps.size() > kMaxSteps)
        bad("too many steps");
    for (const NSPropertyListValue& entry : steps) {
        const auto& dictionary = as<NSPropertyListDictionary>(entry, "a step");
        CompositionStep step;
        step.name = name(member(dictionary, "Name", "a step"), "a step's name");
        step.filter = name(member(dictionary, "Filter", step.name), step.name + "'s filter");
        if (!isKnownFilter(step.filter))
            bad(step.name + " uses the unknown filter " + step.filter);
        const auto& arguments = as<NSPropertyListDictionary>(member(dictionary, "Inputs", step.name), step.name);
        for (const auto& [key, value] : arguments) {
            CompositionArgument parsed = argument(value, step.name + "." + key);
            // Steps may only use what exists before them, so a chain can never loop.
            if (parsed.kind == CompositionArgument::Kind::Input && !composition->publishedInput(parsed.name))
                bad(step.name + "." + key + " names the unknown input " + parsed.name);
            // The set holds inputs as well as steps, so an input's name needs the second test to
            // be refused as a step.
            if (parsed.kind == CompositionArgument::Kind::Step &&
                (!names.count(parsed.name) || composition->publishedInput(parsed.name)))
                bad(step.name + "." + key + " names no earlier step " + parsed.name);
            step.arguments.emplace(key, std::move(parsed));
        }
        // The step's own name is added after its arguments are checked, so a step "blur" that
        // takes { Step: "blur" } is refused as naming no earlier step.
        if (!names.insert(step.name).second)
            bad("duplicate name " + step.name);
        composition->steps_.push_back(std::move(step));
    }

    // An input may be the output, so an empty Steps array is valid and passes that input through.
    composition->output_ = name(member(top, "Output", "the file"), "Output");
    if (!names.count(composition->output_))
        bad("the output " + composition->output_ + " is neither a step nor an input");
    return composition;
}

std::vector<std::string> Composition::inputKeys() const {
    std::vector<std::string> keys;
    for (const auto& input : inputs_)
        keys.push_back(input.key);
    return keys;
}

// The pointer refers into inputs_, so it is valid while the composition lives.
const CompositionPublishedInput* Composition::publishedInput(const std::string& key) const {
    for (const auto& input : inputs_)
        if (input.key == key)
            return &input;
    return nullptr;
}
