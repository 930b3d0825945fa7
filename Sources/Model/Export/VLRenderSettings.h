#pragma once
#include "VLRenderOutputNames.h"

#include <cstdint>
#include <filesystem>

/// What an export writes and which frames it takes: the choices of the render sheet.
struct VLRenderSettings {
    /// The movie file, or the base name of an image sequence (its extension is replaced by "-0000.png" ...).
    std::filesystem::path outputPath;
    /// 0 and 1 an H.264 movie, 2 a ProRes 4444 movie (with alpha), 3 a numbered image sequence.
    int64_t renderOutputFormat = 0;
    /// Image sequences: 0 TIFF, any other value PNG.
    int32_t renderImageFormat = 1;
    /// Only the frames from `renderFrom` to `renderTo` (seconds, the end not included).
    bool hasPartialRendering = false;
    float renderFrom = 0;
    float renderTo = 0;
    /// Forward, then backward without repeating the end frames, so the result loops smoothly.
    bool rendersBackAndForth = false;
    /// Each frame is the matte of the selected target's curves (in stack `matteStackIndex`) instead of the morph.
    bool hasMatteRendering = false;
    int32_t matteStackIndex = 0;
    /// Draw in the hardware context (else the software one).
    bool useHardware = true;

    bool rendersAsQuickTime() const { return renderOutputFormat != VLRenderOutputFormatImageSequence; }
    /// The folder an image sequence is written into: the output path's folder ("." for a bare name).
    std::filesystem::path imagesFolder() const {
        return outputPath.has_parent_path() ? outputPath.parent_path() : std::filesystem::path(".");
    }

    /// What the user is shown as the output: the movie's path as it will be written, or the sequence's pattern,
    /// ".../Morph-xxxx.png" for the output path ".../Morph.mov".
    std::filesystem::path actualOutputPath() const {
        if (rendersAsQuickTime())
            return outputPath;
        std::filesystem::path pattern = outputPath;
        pattern.replace_extension();
        return pattern += renderImageFormat == 0 ? "-xxxx.tiff" : "-xxxx.png";
    }
};
