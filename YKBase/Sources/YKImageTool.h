#pragma once
#include "CGGeometry.h"
#include "NSBitmapImageRep.h"
#include "NSImage.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

/// Scaling operations of the bitmap conversions.
enum YKImageScaling : int {
    YKImageScalingStretch = 0, ///< each axis scaled to the destination; also every unknown value
    YKImageScalingCover = 1,   ///< one scale, the destination covered, the overflow cropped equally on both sides
    YKImageScalingFit = 2,     ///< one scale, the whole picture visible, transparent bands on the short side
};

/// Makes the pictures the engine and the document use: 8-bit alpha-first bitmaps (A R G B, not premultiplied,
/// rows padded to 16 bytes, see NSBitmapImageRep::alphaFirstBitmap) and 8-bit grey copies. Stateless.
class YKImageTool {
public:
    /// At the image's pixel size (its biggest representation's), stretched.
    static std::shared_ptr<NSBitmapImageRep> repFromImage(const NSImage& image);
    /// Scaled so that the larger side is at most maxSize (a side equal to maxSize is kept).
    static std::shared_ptr<NSBitmapImageRep> repFromImage(const NSImage& image, unsigned maxSize);
    /// The core conversion at dstSize (truncated to whole pixels) with a scaling operation. Raises "Could not find
    /// best representation" for an image without representations and NSInvalidArgumentException for an empty
    /// destination.
    static std::shared_ptr<NSBitmapImageRep> repFromImage(const NSImage& image, CGSize dstSize, int operation);
    /// The same, writing into `reuse` when it is an alpha-first bitmap of the destination size (per-frame callers
    /// avoid touching fresh memory); otherwise into a new bitmap. Returns the bitmap written.
    static std::shared_ptr<NSBitmapImageRep> repFromImage(const NSImage& image, CGSize dstSize, int operation,
                                                          std::shared_ptr<NSBitmapImageRep> reuse);

    /// A picture file as the importer takes it: the bitmap of repFromImage(image, maxSize) for the file's image,
    /// read without the full-size detour for JPEG files (decoded straight into this layout, with the decoder's
    /// own scaling towards maxSize) and PNG files (reduced as their rows are decoded, so a picture too large to
    /// hold whole is read all the same). nullptr, with the reason in *error, when the file cannot be read. A picture
    /// whose file is damaged but that its decoder could fill in is returned, with a sentence saying so in
    /// *warning. *fullSize, where given, takes the picture's own pixel size (upright), before any reduction.
    /// Colours are sRGB, converted from an ICC profile the file embeds; a profile that cannot be used leaves the
    /// numbers as they are, with the reason in *colourWarning.
    static std::shared_ptr<NSBitmapImageRep> repFromPictureFile(const std::filesystem::path& path, unsigned maxSize,
                                                                std::string* error = nullptr,
                                                                std::string* warning = nullptr,
                                                                CGSize* fullSize = nullptr,
                                                                std::string* colourWarning = nullptr);
    /// The same for a picture handed over as bytes (a drop or a paste): JPEG bytes, known by their signature
    /// whatever `typeHint` says, go through the same decoder as a JPEG file, so the same bytes give the same
    /// bitmap and the same warning either way; other bytes are read by YKReadPictureData with `typeHint`.
    static std::shared_ptr<NSBitmapImageRep>
    repFromPictureData(const std::vector<uint8_t>& data, std::string_view typeHint, unsigned maxSize,
                       std::string* error = nullptr, std::string* warning = nullptr, CGSize* fullSize = nullptr,
                       std::string* colourWarning = nullptr);

    /// The bitmap wrapped in an image of its pixel size, then the image conversions above.
    static std::shared_ptr<NSBitmapImageRep> repFromRep(const std::shared_ptr<NSBitmapImageRep>& rep);
    static std::shared_ptr<NSBitmapImageRep> repFromRep(const std::shared_ptr<NSBitmapImageRep>& rep, unsigned maxSize);
    static std::shared_ptr<NSBitmapImageRep> repFromRep(const std::shared_ptr<NSBitmapImageRep>& rep, CGSize dstSize);

    /// A new image of dstSize holding repFromImage(image, dstSize, operation).
    static std::shared_ptr<NSImage> imageFromImage(const NSImage& image, CGSize dstSize, int operation);
    /// A new image of the bitmap's size holding repFromImage(image, maxSize).
    static std::shared_ptr<NSImage> imageFromImage(const NSImage& image, unsigned maxSize);

    /// 8-bit grey copy, (30 R + 59 G + 11 B) / 100, of a 32-bit bitmap (alpha first or last) or of a premultiplied
    /// float RGBA bitmap (scaled to 0…255 and clamped). Rows are 'width' bytes. Other layouts raise "Unsupported
    /// format".
    static std::shared_ptr<NSBitmapImageRep> bwRepFromRep(const NSBitmapImageRep& rep);

    /// The destination size of repFromImage(image, maxSize) for a picture of pw × ph pixels; a side that would
    /// shrink below one pixel keeps one.
    static CGSize sizeForMaxSize(double pixelsWide, double pixelsHigh, unsigned maxSize);
};
