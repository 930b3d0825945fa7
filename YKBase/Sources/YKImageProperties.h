#pragma once
#include "NSDictionary.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string_view>

// The properties of the first picture of an image file or of image bytes, without decoding its pixels, in the
// image-source dictionary form: "PixelWidth", "PixelHeight", "Depth" (bits per sample), "HasAlpha",
// "ColorModel" ("RGB", "Gray", "CMYK"), "Orientation" (1 to 8), "DPIWidth", "DPIHeight", and the nested
// dictionaries "{TIFF}" (Make, Model, Software, DateTime...), "{Exif}" (DateTimeOriginal, ExposureTime,
// FNumber...) and "{GPS}" with the metadata the file carries.

/// Properties of the first picture in `data`; `typeHint` is a type identifier ("public.jpeg") or empty.
/// nullptr when the bytes are no picture.
std::shared_ptr<NSDictionary> yk_propertiesOfImageDataWithUTI(std::span<const std::uint8_t> data,
                                                              std::string_view typeHint);
inline std::shared_ptr<NSDictionary> yk_propertiesOfImageData(std::span<const std::uint8_t> data) {
    return yk_propertiesOfImageDataWithUTI(data, {});
}
/// Properties of the first picture of the file at `path`; nullptr when it is missing or no picture.
std::shared_ptr<NSDictionary> yk_propertiesOfImageFile(const std::filesystem::path& path);
