#pragma once
#include "NSBitmapImageRep.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

/// JPEG pictures decoded by libjpeg-turbo straight into the engine's alpha-first layout (A R G B, opaque, rows
/// padded to 16 bytes, see NSBitmapImageRep::alphaFirstBitmap), with no intermediate copy. Grey, RGB, YCbCr,
/// CMYK and YCCK files are read; the EXIF orientation is applied, so the bitmap shows the picture upright.
/// Colours are sRGB: an embedded ICC profile is converted from (YKEmbeddedColorProfile); one that cannot be used
/// leaves the numbers as they are, with the reason in *colourWarning.

/// Whether the bytes begin like a JPEG file.
bool YKIsJpegData(const uint8_t* data, size_t size);

/// Decodes the JPEG in memory. With `maxSize` above 0, the decoder's own DCT scaling (by 1/8, 1/4 or 1/2) makes
/// the smallest picture whose longer side is still at least min(maxSize, longer side), so a caller scaling to
/// fit maxSize resizes from a picture at most twice the final size instead of the full one; 0 decodes at full
/// size.
/// `reuse` is written into when it has the resulting layout (and is not turned by the orientation). *fullSize,
/// when given, receives the upright picture's size before scaling. Data missing at the end of a file decodes as
/// grey, as viewers show it. Returns nullptr, with the reason in *error, for data that is not a JPEG, a header
/// libjpeg refuses, a colour space it cannot convert, or a picture that claims more pixels than the
/// decoded-size ceiling allows (checked before anything is allocated).
std::shared_ptr<NSBitmapImageRep> YKDecodeJpeg(const uint8_t* data, size_t size, unsigned maxSize = 0,
                                               std::string* error = nullptr,
                                               std::shared_ptr<NSBitmapImageRep> reuse = nullptr,
                                               CGSize* fullSize = nullptr, std::string* colourWarning = nullptr);

/// The same for a file.
std::shared_ptr<NSBitmapImageRep> YKReadJpegFile(const std::filesystem::path& path, unsigned maxSize = 0,
                                                 std::string* error = nullptr,
                                                 std::shared_ptr<NSBitmapImageRep> reuse = nullptr,
                                                 CGSize* fullSize = nullptr, std::string* colourWarning = nullptr);

/// The size wanted for a picture of the given (upright) full size: at least 1 and at most the full size on each axis.
using YKJpegFit = std::function<CGSize(CGSize uprightFullSize)>;

/// A JPEG decoded to the size `fit` answers for its upright full size, as a bilinear resize of the whole picture
/// gives it: the decoder's DCT scaling to the smallest size still covering it, then a resize of the rows as they
/// are decoded, so the picture at the decoder's size is never held whole. nullptr, with the reason in *error, as
/// YKDecodeJpeg, and for a wanted size that is empty or larger than the picture. A picture the decoder had to
/// patch (data cut short or damaged, filled in with grey) is returned with a sentence saying so in *warning;
/// *warning is left alone for a sound file.
std::shared_ptr<NSBitmapImageRep> YKDecodeJpegFitted(const uint8_t* data, size_t size, const YKJpegFit& fit,
                                                     std::string* error = nullptr, std::string* warning = nullptr,
                                                     std::string* colourWarning = nullptr);

/// The same for a file.
std::shared_ptr<NSBitmapImageRep> YKReadJpegFileFitted(const std::filesystem::path& path, const YKJpegFit& fit,
                                                       std::string* error = nullptr, std::string* warning = nullptr,
                                                       std::string* colourWarning = nullptr);

/// Whether the file begins like a JPEG file.
bool YKIsJpegFile(const std::filesystem::path& path);
