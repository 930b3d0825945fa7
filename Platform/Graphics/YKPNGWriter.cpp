#include "YKPNGWriter.h"

#include "YKBitmapPixels.h"
#include "YKPNGFailure.h"

#include <csetjmp>
#include <new>
#include <opencv2/core.hpp>
#include <png.h>

static_assert(YKPNGFilterNone == PNG_FILTER_NONE && YKPNGFilterSub == PNG_FILTER_SUB &&
              YKPNGFilterUp == PNG_FILTER_UP && YKPNGFilterAverage == PNG_FILTER_AVG &&
              YKPNGFilterPaeth == PNG_FILTER_PAETH && YKPNGAllFilters == PNG_ALL_FILTERS);

namespace {

// zlib hands its output over in pieces of this size: fewer, larger IDAT chunks and fewer calls.
constexpr png_size_t kCompressionBuffer = png_size_t(1) << 17;

// Where the encoded bytes go. The vector is grown here, never inside libpng's own frames of the stack.
struct Output {
    std::vector<uint8_t>* bytes;
    bool outOfMemory;
};

void appendBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* output = static_cast<Output*>(png_get_io_ptr(png));
    try {
        output->bytes->insert(output->bytes->end(), data, data + length);
    } catch (const std::bad_alloc&) {
        output->outOfMemory = true;
    }
    if (output->outOfMemory)
        png_error(png, "out of memory for the PNG's bytes");
}

void flushNothing(png_structp) {}

// The rows libpng is given: straight R G B A bytes, converted one row at a time into `row` when the bitmap holds
// premultiplied or alpha-first pixels, or taken as they are.
struct Rows {
    const uint8_t* first;
    size_t bytesPerRow;
    int width, height;
    bool convert, alphaFirst, premultiplied;
    uint8_t* row;
};

// Writes the header and every row. Runs libpng; no C++ objects inside.
bool writePNG(png_structp png, png_infop info, YKPNGFailure& failure, Output& output, const Rows& rows,
              const YKPNGWriteSettings& settings) {
    if (setjmp(failure.jump))
        return false;
    png_set_write_fn(png, &output, appendBytes, flushNothing);
    png_set_compression_level(png, settings.compressionLevel);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, settings.filters);
    png_set_compression_buffer_size(png, kCompressionBuffer);
    png_set_IHDR(png, info, png_uint_32(rows.width), png_uint_32(rows.height), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    if (settings.sRGB)
        png_set_sRGB_gAMA_and_cHRM(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    png_write_info(png, info);
    for (int y = 0; y < rows.height; ++y) {
        const uint8_t* source = rows.first + size_t(y) * rows.bytesPerRow;
        if (rows.convert) {
            YKStraightRGBA8Row(source, rows.width, rows.alphaFirst, rows.premultiplied, rows.row);
            source = rows.row;
        }
        png_write_row(png, source);
    }
    png_write_end(png, info);
    return true;
}

struct WriteStructs {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~WriteStructs() { png_destroy_write_struct(&png, info ? &info : nullptr); }
};

void setError(std::string* error, std::string text) {
    if (error)
        *error = std::move(text);
}

} // namespace

bool YKEncodePNG(const NSBitmapImageRep& rep, const YKPNGWriteSettings& settings, std::vector<uint8_t>& png,
                 std::string* error) {
    png.clear();
    if (rep.pixelsWide() <= 0 || rep.pixelsHigh() <= 0) {
        setError(error, "empty picture");
        return false;
    }
    // Any other layout is converted to straight R G B A first, as the other picture writers do.
    cv::Mat converted;
    Rows rows{rep.bitmapData(), rep.bytesPerRow(), rep.pixelsWide(), rep.pixelsHigh(), false, false, false, nullptr};
    const bool fourBytes = !rep.isFloat() && rep.bitsPerSample() == 8 && rep.samplesPerPixel() == 4 &&
                           rep.bitsPerPixel() == 32 && rep.hasAlpha();
    if (fourBytes) {
        rows.alphaFirst = rep.isAlphaFirst();
        rows.premultiplied = rep.isPremultiplied();
        rows.convert = rows.alphaFirst || rows.premultiplied;
    } else {
        YKBitmapToRGBA8(rep, converted, false);
        rows.first = converted.data;
        rows.bytesPerRow = converted.step[0];
    }
    std::vector<uint8_t> row(rows.convert ? size_t(rows.width) * 4 : 0);
    rows.row = row.data();

    YKPNGFailure failure{};
    WriteStructs write;
    write.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, YKPNGOnError, YKPNGOnWarning);
    if (write.png)
        write.info = png_create_info_struct(write.png);
    if (!write.info) {
        setError(error, "out of memory for the PNG encoder");
        return false;
    }
    Output output{&png, false};
    if (!writePNG(write.png, write.info, failure, output, rows, settings)) {
        png.clear();
        setError(error, std::string("PNG encoding failed: ") + failure.message);
        return false;
    }
    return true;
}
