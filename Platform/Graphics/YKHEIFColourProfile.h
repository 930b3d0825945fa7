#pragma once
#include <filesystem>
#include <string>
#include <vector>

/// The colour profile of a HEIF or AVIF file's primary picture, which the general picture reader does not hand
/// over: the ICC profile it embeds (as phones write Display P3 pictures), or else, when its nclx colour box names
/// wide-gamut primaries (Display P3, BT.2020, ...), an ICC profile made for those primaries with the sRGB curve
/// (or linear light when the box says so). Empty for sRGB pictures and for files without a profile, and for HDR
/// transfer curves (PQ, HLG), which no sRGB conversion shows right. Only the container is read, never the picture.
std::vector<uint8_t> YKHEIFColourProfile(const std::filesystem::path& path);
