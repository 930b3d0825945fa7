/*
 * Turns filter-layer images into picture bytes or files, and decodes picture bytes back into
 * bitmaps. The general writers share two steps: writeOptions maps a type identifier and properties
 * to encoder options, and renderedForWriting rasterises the image. An empty format name in those
 * options stands for a type that cannot be written, so callers test it before going on. The
 * Radiance path is separate: it renders linear floats, packs each pixel into shared-exponent bytes
 * and run-length codes the scanlines whose width allows it.
 */
#include "CIImage+PaxBaseFiles.h"

#include "CIContext.h"
#include "CIImage+PaxBase.h"
#include "NSException.h"
#include "NSString+PaxBase.h"
#include "YKColorSpace.h"
#include "YKDebug.h"
#include "YKPictureFile.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace fs = std::filesystem;

namespace {

// JPEG and TIFF get fixed names and other types use their preferred extension. The exact spelling
// "tiff" matters, because writeOptions compares against it to decide whether a compression name
// applies. An unknown type gives an empty string.
std::string formatForUTI(const std::string& uti) {
    if (uti == kUTTypeJPEG)
        return "jpeg";
    if (uti == kUTTypeTIFF)
        return "tiff";
    const auto extension = yk_preferredExtensionForUTI(uti);
    return extension ? *extension : std::string();
}

std::string tiffCompressionName(const YKImageDestinationProperties& properties) {
    // An absent number and an unlisted one both end up as LZW, so a bad value never fails here.
    switch (properties.tiffCompression.value_or(YKTIFFCompressionLZW)) {
    case YKTIFFCompressionNone:
        return "none";
    case YKTIFFCompressionCCITT4:
        return "ccittfax4";
    case 8:
        return "zip";
    case 32773:
        return "packbits";
    default:
        return "lzw";
    }
}

YKPictureWriteOptions writeOptions(const std::string& uti, double dpi, double compression,
                                   const YKImageDestinationProperties& properties) {
    YKLogVerbose("entering yk_writeAsImageFile: dpi={:f} TIFF compression={}", dpi,
                 properties.tiffCompression.value_or(0));
    YKPictureWriteOptions options;
    options.format = formatForUTI(uti);
    // For other formats the TIFF compression number is ignored and the option keeps its default.
    if (options.format == "tiff")
        options.compression = tiffCompressionName(properties);
    options.quality = compression;
    options.dpi = dpi;
    return options;
}

// The image rendered over (0, 0, w, h) into a premultiplied alpha-first bitmap.
std::shared_ptr<NSBitmapImageRep> renderedForWriting(const CIImageRef& image, const CGColorSpaceRef& colorSpace) {
    // An infinite extent has no usable pixel size, so it is refused before the conversion to int
    // below.
    YK_PARAMETER_ASSERT(image != nullptr && !image->isInfinite());
    const CGRect extent = image->extent();
    // Fractions are cut off, not rounded: an extent 10.9 wide gives 10 pixels, and one 0.5 wide
    // gives 0 and raises below.
    const int w = int(extent.size.width), h = int(extent.size.height);
    YKLogVerbose("output dimensions {} x {}", w, h);
    YKLogVerbose("input image extent {:f} {:f} {:f} {:f}", extent.origin.x, extent.origin.y, extent.size.width,
                 extent.size.height);
    if (w <= 0 || h <= 0)
        NSException::raise(NSInternalInconsistencyException, "outputImage == ((void*)0)");
    return CIContext().createCGImage(*image, CGRectMake(0, 0, w, h), CIFormat::ARGB8,
                                     colorSpace ? colorSpace : YKColorSpaceGenericRGB());
}

} // namespace

std::shared_ptr<NSBitmapImageRep> YKCGImageCreateFromData(const std::vector<uint8_t>& data,
                                                          const std::string& typeHint) {
    // Without a hint the reader gets an empty extension, the same as for a type that has no known
    // one.
    const auto extension = typeHint.empty() ? std::nullopt : yk_preferredExtensionForUTI(typeHint);
    return YKReadPictureData(data, extension ? *extension : std::string());
}

bool YKCGImageWriteToURL(const NSBitmapImageRep& image, const fs::path& path, const std::string& uti,
                         const YKImageDestinationProperties& properties) {
    const YKPictureWriteOptions options = writeOptions(uti, 0, -1, properties);
    return !options.format.empty() && YKWritePictureFile(image, path, options);
}

bool yk_writeAsImageFile(const CIImageRef& image, const fs::path& path, const std::string& uti,
                         const CGColorSpaceRef& colorSpace, double dpi, double compression,
                         const YKImageDestinationProperties& properties, bool) {
    const YKPictureWriteOptions options = writeOptions(uti, dpi, compression, properties);
    // Tested before rendering, so an unknown type returns false without the cost of a render and
    // without touching the path.
    if (options.format.empty())
        return false;
    const auto bitmap = renderedForWriting(image, colorSpace);
    std::string error;
    const bool ok = YKWritePictureFile(*bitmap, path, options, &error);
    if (!ok)
        YKLogError("could not write {}: {}", path.string(), error);
    return ok;
}

bool yk_writeJpegFile(const CIImageRef& image, const fs::path& path) {
    return yk_writeAsImageFile(image, path, kUTTypeJPEG, YKColorSpaceGenericRGB(), 72);
}

bool yk_writeTiffFile(const CIImageRef& image, const fs::path& path) {
    return yk_writeAsImageFile(image, path, kUTTypeTIFF, YKColorSpaceGenericRGB(), 72);
}

std::vector<uint8_t> yk_dataWithUti(const CIImageRef& image, const std::string& uti, const CGColorSpaceRef& colorSpace,
                                    double dpi, double compression, const YKImageDestinationProperties& properties,
                                    bool) {
    const YKPictureWriteOptions options = writeOptions(uti, dpi, compression, properties);
    if (options.format.empty())
        return {};
    // Same options and rendering as yk_writeAsImageFile, which keeps the bytes in step with what
    // the file writer produces.
    return YKEncodePicture(*renderedForWriting(image, colorSpace), options);
}

std::shared_ptr<NSBitmapImageRep>
yk_createCGImageWithUti(const CIImageRef& image, const std::string& uti, const CGColorSpaceRef& colorSpace, double dpi,
                        double compression, const YKImageDestinationProperties& properties, bool software) {
    // The type serves twice, to pick the encoder and as the hint for decoding. A failed encode
    // hands empty bytes to the decoder.
    return YKCGImageCreateFromData(yk_dataWithUti(image, uti, colorSpace, dpi, compression, properties, software), uti);
}

std::vector<uint8_t> yk_CCITT4EncodedTiffDataWithDpi(const CIImageRef& image, double dpi,
                                                     const YKImageDestinationProperties& properties, bool software) {
    // Works on a copy, so the caller's properties stay as they were and any compression set there
    // is overridden.
    YKImageDestinationProperties fax = properties;
    fax.tiffCompression = YKTIFFCompressionCCITT4;
    fax.depth = 1;
    return yk_dataWithUti(image, kUTTypeTIFF, YKColorSpaceGenericRGB(), dpi, 0, fax, software);
}

// Stores the three components as bytes scaled by one power of two taken from the largest. For (1,
// 0.5, 0.25) the largest is 1 = 0.5 * 2^1, so the scale is 128 and the bytes are 128, 64, 32 and
// 129.
void YKFloatToRGBE(float red, float green, float blue, uint8_t rgbe[4]) {
    // NaN and negative components count as 0 and anything above the largest RGBE value (infinity too) as that
    // value, so every byte below is a defined conversion.
    const float largest = std::ldexp(255.0f / 256.0f, 127);
    auto finite = [largest](float c) { return c > 0 ? (c < largest ? c : largest) : 0.0f; };
    red = finite(red), green = finite(green), blue = finite(blue);
    const float v = std::fmax(red, std::fmax(green, blue));
    // Black and near-black become four zero bytes. This also keeps a zero from reaching the
    // division below.
    if (!(v >= 1e-32f)) {
        rgbe[0] = rgbe[1] = rgbe[2] = rgbe[3] = 0;
        return;
    }
    int e;
    const float m = std::frexp(v, &e);
    // Equals 256 / 2^e. As m lies in 0.5 up to but not including 1, the largest component lands in
    // 128 to 255 and the others cannot exceed it.
    const float f = m * 256.0f / v;
    rgbe[0] = uint8_t(red * f);
    rgbe[1] = uint8_t(green * f);
    rgbe[2] = uint8_t(blue * f);
    rgbe[3] = uint8_t(e + 128);
}

// Each pass looks ahead for a run of at least four, writes what precedes it, then the run. Codes
// above 128 mean a repeat of code - 128, codes up to 128 a count of literal bytes. For 5 5 5 8 8 8
// 8 the output is 131 5 132 8.
void YKRadianceEncodePlane(const uint8_t* data, size_t n, std::vector<uint8_t>& out) {
    constexpr size_t minimumRun = 4;
    size_t cur = 0;
    while (cur < n) {
        size_t beg = cur, run = 0, previous = 0;
        // Hops from run to run, with beg at the start of the current one and previous the length
        // of the one before. Runs stop at 127 so that 128 + run still fits a byte. If no long run
        // turns up, beg ends at n.
        while (run < minimumRun && beg < n) {
            beg += run;
            previous = run;
            run = 1;
            while (beg + run < n && run < 127 && data[beg + run] == data[beg])
                ++run;
        }
        // A short run of 2 or 3 right at the start is worth a run code of its own.
        if (previous > 1 && previous == beg - cur) {
            out.push_back(uint8_t(128 + previous));
            out.push_back(data[cur]);
            cur = beg;
        }
        while (cur < beg) {
            const size_t k = std::min<size_t>(beg - cur, 128);
            out.push_back(uint8_t(k));
            out.insert(out.end(), data + cur, data + cur + k);
            cur += k;
        }
        if (run >= minimumRun) {
            out.push_back(uint8_t(128 + run));
            out.push_back(data[beg]);
            cur += run;
        }
    }
}

std::vector<uint8_t> YKRadianceData(const float* rgba, size_t width, size_t height) {
    std::vector<uint8_t> out;
    char header[128];
    int length = std::snprintf(header, sizeof header, "#?%s\n", "RADIANCE");
    out.insert(out.end(), header, header + length);
    const char* format = "FORMAT=32-bit_rle_rgbe\n\n";
    out.insert(out.end(), format, format + std::strlen(format));
    length = std::snprintf(header, sizeof header, "-Y %d +X %d\n", int(height), int(width));
    out.insert(out.end(), header, header + length);
    // The scanline marker has 15 bits for the width, and narrower or wider rows are stored as
    // plain four-byte pixels.
    const bool runLength = width >= 8 && width <= 32767;
    // One buffer reused for every row: all red bytes, then green, blue and exponents. With width
    // 10, the green of pixel 3 sits at index 13.
    std::vector<uint8_t> planes(runLength ? width * 4 : 0);
    for (size_t y = 0; y < height; ++y) {
        const float* row = rgba + y * width * 4;
        if (!runLength) {
            for (size_t x = 0; x < width; ++x) {
                uint8_t px[4];
                YKFloatToRGBE(row[4 * x], row[4 * x + 1], row[4 * x + 2], px);
                out.insert(out.end(), px, px + 4);
            }
            continue;
        }
        // Two 2s and the width, high byte first, open each coded row: width 1000 gives 2 2 3 232.
        const uint8_t marker[4] = {2, 2, uint8_t(width >> 8), uint8_t(width & 0xFF)};
        out.insert(out.end(), marker, marker + 4);
        for (size_t x = 0; x < width; ++x) {
            uint8_t px[4];
            YKFloatToRGBE(row[4 * x], row[4 * x + 1], row[4 * x + 2], px);
            for (int p = 0; p < 4; ++p)
                planes[size_t(p) * width + x] = px[p];
        }
        // Planes are coded one at a time, so a run never crosses from one component into the next.
        for (int p = 0; p < 4; ++p)
            YKRadianceEncodePlane(planes.data() + size_t(p) * width, width, out);
    }
    return out;
}

bool yk_writeRadianceFile(const CIImageRef& image, const fs::path& path) {
    YK_PARAMETER_ASSERT(image != nullptr && !image->isInfinite());
    const CGRect extent = image->extent();
    const size_t w = size_t(extent.size.width), h = size_t(extent.size.height);
    YKLogVerbose("output dimensions {} x {}", w, h);
    std::vector<float> pixels(w * h * 4, 0.0f);
    if (w > 0 && h > 0) {
        // Over black with the maximum: negative components become 0 and alpha 1.
        const CIImageRef black = CIImage::imageWithColor({0, 0, 0, 1})->imageByCroppingToRect(extent);
        const CIImageRef positive = yk_imageByMaximumCompositingOverBackgroundImage(image, black);
        // Reads from the extent's own origin, unlike renderedForWriting, which starts at (0, 0). A
        // row is w * 16 bytes: four floats of four bytes each.
        CIContext().render(*positive, pixels.data(), w * 16, CGRectMake(extent.origin.x, extent.origin.y, w, h),
                           CIFormat::RGBAf, YKColorSpaceLinearRGB());
    }
    // An empty extent still yields a header with no pixel data. Encoding finishes before fopen
    // empties an existing file.
    const std::vector<uint8_t> bytes = YKRadianceData(pixels.data(), w, h);
    FILE* file = std::fopen(path.c_str(), "w");
    if (!file)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (!written)
        std::perror("RGBE write error");
    // Closing flushes buffered bytes, so a failure here also counts as a failed write. It runs
    // after a short write too, which releases the handle.
    const bool closed = std::fclose(file) == 0;
    return written && closed;
}
