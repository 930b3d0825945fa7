#pragma once
#include <cstdint>
#include <filesystem>

/// Output formats of the render sheet: 0 and 1 an H.264 movie, 2 a ProRes 4444 movie, 3 a numbered image sequence.
enum : int64_t { VLRenderOutputFormatProRes = 2, VLRenderOutputFormatImageSequence = 3 };

/// The "codec" option of the video encoder for a movie output format: 1 (ProRes 4444) for format 2, else 0 (H.264).
int VLVideoEncoderCodecForOutputFormat(int64_t renderOutputFormat);

/// The file of one image of a numbered sequence: the output path without its extension, then "-", the image index
/// zero-padded to four digits (more digits are written in full) and the extension "tiff" for image format 0, "png"
/// for any other. ".../Morph.mov", index 1, PNG gives ".../Morph-0001.png"; ".../clip", index 0, TIFF gives
/// ".../clip-0000.tiff".
std::filesystem::path VLImageSequenceFilePath(const std::filesystem::path& outputPath, int32_t imageIndex,
                                              int32_t renderImageFormat);
