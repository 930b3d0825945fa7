#pragma once
#include "YKFileReplacement.h"
#include "CGGeometry.h"
#include "NSBitmapImageRep.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

/// Picture files in and out. Every format a user may drop is read (JPEG, PNG, TIFF, WebP, HEIF, GIF, BMP,
/// OpenEXR, ...); the orientation a file records is applied, so the bitmap shows the picture upright.
///
/// Read bitmaps are 8-bit grey (1 sample), grey and alpha (2), RGB (3) or RGBA (4, alpha not premultiplied),
/// or, for floating-point files, RGBA floats with premultiplied alpha (128 bits per pixel), in linear light
/// (colour space YKLinearRGBColorSpace) unless the file says its numbers are sRGB.
///
/// Colours are sRGB: a picture whose file embeds an ICC profile is converted from it (YKEmbeddedColorProfile).
/// A profile that cannot be used leaves the numbers as they are, with the reason in *colourWarning.

/// nullptr (and the reason in *error) when the file is missing, unreadable, damaged or not a picture.
std::shared_ptr<NSBitmapImageRep> YKReadPictureFile(const std::filesystem::path& path, std::string* error = nullptr,
                                                    std::string* colourWarning = nullptr);

/// The same, reading into `reuse` when it already has the layout the file needs (repeated loads of
/// same-sized pictures then touch no fresh memory); otherwise a new bitmap is returned.
std::shared_ptr<NSBitmapImageRep> YKReadPictureFile(const std::filesystem::path& path,
                                                    std::shared_ptr<NSBitmapImageRep> reuse, std::string* error);

/// The size a picture is reduced to while it is read, asked with its upright full size.
using YKPictureFit = std::function<CGSize(CGSize uprightFullSize)>;

/// A picture that can be reduced while it is read (a PNG file that is not interlaced) read so, at the size `fit`
/// answers when that is smaller, without ever holding the full picture (which may be larger than the decoded-size
/// ceiling allows): an 8-bit alpha-first bitmap (A R G B, not premultiplied), upright and in sRGB as
/// YKReadPictureFile's, each pixel the average of those it covers. nullptr with *reduced false and no error for
/// other files and for pictures `fit` leaves at their size, which the caller reads whole; nullptr with *reduced
/// true and the reason in *error when the file cannot be read.
std::shared_ptr<NSBitmapImageRep> YKReadPictureFileReduced(const std::filesystem::path& path, const YKPictureFit& fit,
                                                           bool* reduced, std::string* error = nullptr,
                                                           std::string* colourWarning = nullptr);

/// The same for a picture held in memory.
std::shared_ptr<NSBitmapImageRep> YKReadPictureDataReduced(const std::vector<uint8_t>& data, const YKPictureFit& fit,
                                                           bool* reduced, std::string* error = nullptr,
                                                           std::string* colourWarning = nullptr);

/// Kinds of picture the readers recognise by their first bytes but do not read.
enum class YKUnreadPictureKind {
    none,      ///< any other file
    photoshop, ///< a Photoshop document (PSD or PSB); the simpler ones are read, the others refused
    jpegXL,    ///< a JPEG XL picture, bare or in its container
};

/// What the first `count` bytes of a file say it is, of the kinds above.
YKUnreadPictureKind YKUnreadPictureKindOf(const uint8_t* bytes, size_t count);
/// The same for a file; none when it cannot be read.
YKUnreadPictureKind YKUnreadPictureKindOfFile(const std::filesystem::path& path);

/// The first picture held in memory. typeHint is a file extension ("jpg", "png", ...) or empty to guess. A JPEG
/// whose data is damaged or cut short is returned as its decoder filled it in, with a sentence saying so in
/// *warning.
std::shared_ptr<NSBitmapImageRep> YKReadPictureData(const std::vector<uint8_t>& data, std::string_view typeHint = {},
                                                    std::string* error = nullptr, std::string* warning = nullptr,
                                                    std::string* colourWarning = nullptr);

/// How a picture is written.
struct YKPictureWriteOptions {
    /// "jpeg", "png", "tiff", "bmp", "webp", "exr", ...; empty: taken from the file extension.
    std::string format;
    /// TIFF compression: "lzw" (default), "none", "zip", "packbits", or "ccittfax4" (Group 4 fax: the picture is
    /// reduced to grey and then to one bit per pixel, dark pixels black).
    std::string compression;
    /// 0 to 1 for lossy formats; negative leaves the quality to the encoder.
    double quality = -1;
    /// Resolution written as both horizontal and vertical dots per inch; 0 writes none.
    double dpi = 0;
    /// Tags the picture as sRGB with an embedded sRGB ICC profile (TIFF, PNG, JPEG and the other formats that can
    /// hold one); without it the file says nothing of its colours.
    bool sRGB = false;
};

/// Writes the bitmap (any layout of NSBitmapImageRep, premultiplied or not; alpha is dropped for formats without
/// it). Returns false, with the reason in *error, when the file cannot be written; never leaves a partial file
/// under the path.
bool YKWritePictureFile(const NSBitmapImageRep& rep, const std::filesystem::path& path,
                        const YKPictureWriteOptions& options = {}, std::string* error = nullptr);

/// What YKWritePictureFile writes into its temporary file, for a caller that stages the file itself
/// (YKWriteFileBeside); `rep` and `options` must outlive it. The format comes from `options` or the extension of
/// `path`.
YKFileWriter YKPictureFileWriter(const NSBitmapImageRep& rep, const std::filesystem::path& path,
                                 const YKPictureWriteOptions& options);

/// The bytes of the file YKWritePictureFile would write; empty on failure. options.format must be set.
std::vector<uint8_t> YKEncodePicture(const NSBitmapImageRep& rep, const YKPictureWriteOptions& options,
                                     std::string* error = nullptr);
