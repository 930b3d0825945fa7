#pragma once
#include "CGColorSpace.h"
#include "CIImage.h"
#include "NSBitmapImageRep.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

/// Writing filter-layer images to picture files or bytes, and decoding picture bytes.

inline constexpr const char* kUTTypeJPEG = "public.jpeg";
inline constexpr const char* kUTTypeTIFF = "public.tiff";
inline constexpr const char* kUTTypePNG = "public.png";

/// TIFF compression numbers.
enum : int { YKTIFFCompressionNone = 1, YKTIFFCompressionCCITT4 = 4, YKTIFFCompressionLZW = 5 };

/// Properties handed to a picture writer.
struct YKImageDestinationProperties {
    /// TIFF compression number (1 none, 4 CCITT Group 4 fax, 5 LZW, 8 deflate, 32773 PackBits); LZW when absent.
    std::optional<int> tiffCompression;
    /// Bits per sample asked for (1 with Group 4).
    std::optional<int> depth;
};

/// The first picture in the bytes (typeHint: a type identifier such as "public.png", or empty); nullptr when
/// the bytes hold no readable picture.
std::shared_ptr<NSBitmapImageRep> YKCGImageCreateFromData(const std::vector<uint8_t>& data,
                                                          const std::string& typeHint = {});
/// Writes the bitmap as a picture of the type to the path; whether that worked.
bool YKCGImageWriteToURL(const NSBitmapImageRep& image, const std::filesystem::path& path, const std::string& uti,
                         const YKImageDestinationProperties& properties = {});

/// Writes the rectangle (0, 0, w, h) of the image (w × h its extent size, from the origin, not from the extent's
/// origin) as a picture of the type, rendered in `colorSpace` (nullptr: generic RGB), with the resolution `dpi`
/// and the lossy quality `compression` (0…1; negative leaves it to the encoder). Returns false when the file
/// cannot be written. `software` is accepted for symmetry: rendering is always on the CPU here.
bool yk_writeAsImageFile(const CIImageRef& image, const std::filesystem::path& path, const std::string& uti,
                         const CGColorSpaceRef& colorSpace, double dpi, double compression = -1,
                         const YKImageDestinationProperties& properties = {}, bool software = false);
/// JPEG and TIFF in generic RGB at 72 dpi.
bool yk_writeJpegFile(const CIImageRef& image, const std::filesystem::path& path);
bool yk_writeTiffFile(const CIImageRef& image, const std::filesystem::path& path);
/// The bytes the file writer would write; empty on failure.
std::vector<uint8_t> yk_dataWithUti(const CIImageRef& image, const std::string& uti, const CGColorSpaceRef& colorSpace,
                                    double dpi, double compression = -1,
                                    const YKImageDestinationProperties& properties = {}, bool software = false);
/// Encoded and decoded again, so the bitmap carries the format's losses.
std::shared_ptr<NSBitmapImageRep> yk_createCGImageWithUti(const CIImageRef& image, const std::string& uti,
                                                          const CGColorSpaceRef& colorSpace, double dpi,
                                                          double compression = -1,
                                                          const YKImageDestinationProperties& properties = {},
                                                          bool software = false);
/// TIFF bytes with CCITT Group 4 compression (one bit per pixel, the picture reduced to grey first).
std::vector<uint8_t> yk_CCITT4EncodedTiffDataWithDpi(const CIImageRef& image, double dpi,
                                                     const YKImageDestinationProperties& properties = {},
                                                     bool software = false);

/// Writes the image's extent as a Radiance RGBE file (header, then run-length scanlines for widths 8 to 32767,
/// flat pixels otherwise); negative components are written as 0. Returns false when the file cannot be created
/// or written (a write error is also reported as "RGBE write error" on the standard error stream).
bool yk_writeRadianceFile(const CIImageRef& image, const std::filesystem::path& path);

/// The pieces of the Radiance writer. A pixel (alpha ignored) as R, G, B mantissas and a shared exponent + 128.
void YKFloatToRGBE(float red, float green, float blue, uint8_t rgbe[4]);
/// One plane of a scanline, run-length coded (runs of at least 4 equal bytes, literals of at most 128).
void YKRadianceEncodePlane(const uint8_t* bytes, size_t count, std::vector<uint8_t>& out);
/// Header and pixel data of straight R G B A floats (rows of width × 4 floats, top row first).
std::vector<uint8_t> YKRadianceData(const float* rgba, size_t width, size_t height);
