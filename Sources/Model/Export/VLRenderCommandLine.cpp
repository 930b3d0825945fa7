#include "VLRenderCommandLine.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

std::string lowercase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

template <class Number> std::optional<Number> parseNumber(const std::string& text) {
    Number value{};
    const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (status != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Output format and image format for a format name; false for an unknown name.
bool applyFormat(const std::string& name, VLRenderSettings& settings) {
    if (name == "h264" || name == "mov")
        settings.renderOutputFormat = 0;
    else if (name == "prores")
        settings.renderOutputFormat = VLRenderOutputFormatProRes;
    else if (name == "png" || name == "tiff" || name == "tif") {
        settings.renderOutputFormat = VLRenderOutputFormatImageSequence;
        settings.renderImageFormat = name == "png" ? 1 : 0;
    } else
        return false;
    return true;
}

} // namespace

std::string VLRenderCommandUsage(const std::string& program) {
    return "usage: " + program +
           " <document> <output> [--format h264|prores|png|tiff] [--from <seconds>] [--to <seconds>]\n"
           "       [--back-and-forth] [--matte <stack>] [--software]\n"
           "Renders a document without a display into a QuickTime movie (H.264, or ProRes 4444 with alpha) or\n"
           "into numbered images named after the output (Morph.png gives Morph-0000.png, Morph-0001.png ...).\n"
           "--from alone renders from there to the end, --to alone from the start to there.\n";
}

std::optional<VLRenderCommand> VLParseRenderCommand(const std::vector<std::string>& arguments, std::string* error) {
    const auto refuse = [&](const std::string& reason) -> std::optional<VLRenderCommand> {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    VLRenderCommand command;
    std::vector<std::string> paths;
    std::optional<std::string> format;
    std::optional<float> from, to;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument.rfind("--", 0) != 0 || argument == "--") {
            paths.push_back(argument);
            continue;
        }
        const auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= arguments.size())
                return std::nullopt;
            return arguments[++i];
        };
        if (argument == "--back-and-forth")
            command.settings.rendersBackAndForth = true;
        else if (argument == "--software")
            command.settings.useHardware = false;
        else if (argument == "--format") {
            format = value();
            if (!format)
                return refuse("--format needs a value: h264, prores, png or tiff");
        } else if (argument == "--from" || argument == "--to") {
            const auto text = value();
            const auto seconds = text ? parseNumber<float>(*text) : std::nullopt;
            if (!seconds || !std::isfinite(*seconds))
                return refuse(argument + " needs a number of seconds");
            (argument == "--from" ? from : to) = seconds;
        } else if (argument == "--matte") {
            const auto text = value();
            const auto stack = text ? parseNumber<int32_t>(*text) : std::nullopt;
            if (!stack || *stack < 0)
                return refuse("--matte needs the number of a stack (0 for the first image)");
            command.settings.hasMatteRendering = true;
            command.settings.matteStackIndex = *stack;
        } else
            return refuse("unknown option " + argument);
    }
    if (paths.size() != 2)
        return refuse("give the document and the output, and nothing else");
    command.document = paths[0];
    command.settings.outputPath = paths[1];

    std::string extension = lowercase(command.settings.outputPath.extension().string());
    if (!extension.empty())
        extension.erase(0, 1);
    const std::string formatName = format ? lowercase(*format) : extension;
    if (!applyFormat(formatName, command.settings)) {
        if (format)
            return refuse("unknown format " + *format + ": use h264, prores, png or tiff");
        command.settings.renderOutputFormat = 0;
    }

    if (from || to) {
        command.settings.hasPartialRendering = true;
        command.settings.renderFrom = from.value_or(0.0f);
        command.settings.renderTo = to.value_or(0.0f);
        command.rendersToEnd = !to;
    }
    return command;
}
