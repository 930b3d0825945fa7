#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

/// A Photoshop document in CMYK keeps its merged picture at its end as planes of inks, one channel after the
/// other, each row stored as it is or PackBits-compressed, a byte of 255 meaning no ink. OpenImageIO hands such a
/// picture over only as RGB it made without the document's profile; this reads the inks themselves, so they can go
/// through it.
///
/// The file is outside bytes: every length, count and row is checked against the file before it is used.

/// Calls `row` for each row of the merged picture, top to bottom, with the first four channels (C M Y K, 8 bits;
/// 16-bit documents give their high bytes) of that row, `width` bytes each. False, with the reason in *error, for
/// a document that is not CMYK, is stored in a way not read here (ZIP) or is damaged; rows already handed over
/// stay so.
bool YKReadPhotoshopInks(const std::filesystem::path& path,
                         const std::function<void(int y, const uint8_t* const planes[4], int width)>& row,
                         std::string* error);
