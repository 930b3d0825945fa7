#pragma once
#include "VLRenderSettings.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

/// What the command-line renderer is asked to do: which document, and the export's settings.
struct VLRenderCommand {
    std::filesystem::path document;
    VLRenderSettings settings;
    /// A range given without its end (--from alone) runs to the end of the document, which only the document
    /// knows: `settings.renderTo` is set from it once it is read.
    bool rendersToEnd = false;
};

/// How to call the command-line renderer.
std::string VLRenderCommandUsage(const std::string& program);

/// Reads `velora-render <document> <output> [options]` (the arguments after the program name). The output's
/// extension chooses the format unless --format says otherwise: ".png" and ".tif"/".tiff" a numbered image
/// sequence, anything else an H.264 movie. Options:
///   --format h264|prores|png|tiff   --from <seconds>   --to <seconds>   --back-and-forth
///   --matte <stack>                 --software
/// --from alone renders from there to the end, --to alone from the start to there.
/// nullopt, with the reason in *error, for an unknown option, a missing or malformed value, or a wrong number of
/// paths.
std::optional<VLRenderCommand> VLParseRenderCommand(const std::vector<std::string>& arguments, std::string* error);
