#include "YKPNGReader.h"

#include "YKPNGColourChunks.h"
#include "YKPNGFailure.h"
#include "YKPictureClaims.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <png.h>
#include <vector>

namespace {

// The largest side libpng may accept, as for every bitmap.
constexpr png_uint_32 kMaxSide = 1u << 17;
// Ancillary chunks (profiles, texts) may each inflate to no more than this.
constexpr png_alloc_size_t kMaxChunkBytes = png_alloc_size_t(8) << 20;

struct Header {
    png_uint_32 width = 0, height = 0;
    int channels = 0;
    int bitDepth = 0;
    int orientation = 1;
    bool interlaced = false;
};

// EXIF orientation (tag 0x0112) from the eXIf chunk's TIFF-structured bytes; 1 when absent or unreadable.
int exifOrientation(const uint8_t* exif, size_t n) {
    if (n < 8)
        return 1;
    const bool little = exif[0] == 'I' && exif[1] == 'I';
    if (!little && !(exif[0] == 'M' && exif[1] == 'M'))
        return 1;
    auto u16 = [&](size_t at) { return little ? exif[at] | exif[at + 1] << 8 : exif[at] << 8 | exif[at + 1]; };
    auto u32 = [&](size_t at) { return uint32_t(little ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2)); };
    const uint32_t ifd = u32(4);
    if (ifd > n - 2)
        return 1;
    const unsigned entries = u16(ifd);
    for (unsigned i = 0; i < entries; ++i) {
        const size_t at = ifd + 2 + size_t(12) * i;
        if (at + 12 > n)
            break;
        if (u16(at) == 0x0112 && u16(at + 2) == 3) {
            const int value = u16(at + 8);
            return value >= 1 && value <= 8 ? value : 1;
        }
    }
    return 1;
}

// Reads the header and sets the transforms to 8-bit samples. Runs libpng; no C++ objects inside.
bool readHeader(png_structp png, png_infop info, std::FILE* file, YKPNGFailure& failure, Header& header) {
    if (setjmp(failure.jump))
        return false;
    png_init_io(png, file);
    png_set_user_limits(png, kMaxSide, kMaxSide);
    png_set_chunk_malloc_max(png, kMaxChunkBytes);
    png_read_info(png, info);
    header.bitDepth = png_get_bit_depth(png, info);
    const int colourType = png_get_color_type(png, info);
    if (colourType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colourType == PNG_COLOR_TYPE_GRAY && header.bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    if (header.bitDepth == 16)
        png_set_scale_16(png);
    header.interlaced = png_set_interlace_handling(png) > 1;
    png_read_update_info(png, info);
    header.width = png_get_image_width(png, info);
    header.height = png_get_image_height(png, info);
    header.channels = png_get_channels(png, info);
    png_uint_32 exifLength = 0;
    png_bytep exif = nullptr;
    if (png_get_eXIf_1(png, info, &exifLength, &exif) && exif)
        header.orientation = exifOrientation(exif, exifLength);
    return true;
}

// Decodes every row into the given row starts. Runs libpng; no C++ objects inside.
bool readRows(png_structp png, YKPNGFailure& failure, png_bytepp rows) {
    if (setjmp(failure.jump))
        return false;
    png_read_image(png, rows);
    return true;
}

// Decodes the next row (non-interlaced files). Runs libpng; no C++ objects inside.
bool readRow(png_structp png, YKPNGFailure& failure, png_bytep row) {
    if (setjmp(failure.jump))
        return false;
    png_read_row(png, row, nullptr);
    return true;
}

// The size and channels the IHDR chunk right after the signature claims, read before libpng reads on to the
// first rows; false when the file does not start with a complete IHDR.
bool peekHeader(std::FILE* file, YKPictureClaim& claim) {
    uint8_t bytes[26];
    const bool whole = std::fread(bytes, 1, sizeof bytes, file) == sizeof bytes;
    std::rewind(file);
    if (!whole || std::memcmp(bytes + 12, "IHDR", 4) != 0)
        return false;
    auto u32 = [&](int at) { return uint32_t(bytes[at]) << 24 | bytes[at + 1] << 16 | bytes[at + 2] << 8 | bytes[at + 3]; };
    static const int channelsOfColourType[7] = {1, 0, 3, 3, 2, 0, 4};
    claim.width = u32(16);
    claim.height = u32(20);
    claim.channels = bytes[25] < 7 ? channelsOfColourType[bytes[25]] : 0;
    return claim.channels > 0;
}

struct ReadStructs {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~ReadStructs() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

void setError(std::string* error, std::string text) {
    if (error)
        *error = std::move(text);
}

// What the file says of its colours: its iCCP profile; or, without one and without an sRGB chunk, the profile its
// gAMA and cHRM chunks amount to. A profile libpng dropped as unusable is said in *profileWarning.
void takeColours(png_structp png, png_infop info, const YKPNGFailure& failure, bool grey, YKPNGPicture& picture) {
    png_charp profileName = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 profileLength = 0;
    if (png_get_iCCP(png, info, &profileName, &compression, &profile, &profileLength) && profile) {
        picture.iccProfile.assign(profile, profile + profileLength);
        return;
    }
    if (failure.profileWarning[0]) {
        picture.profileWarning = failure.profileWarning;
        return;
    }
    if (png_get_valid(png, info, PNG_INFO_sRGB))
        return;
    YKPNGColourChunks chunks;
    png_fixed_point gamma = 0;
    if (png_get_valid(png, info, PNG_INFO_gAMA) && png_get_gAMA_fixed(png, info, &gamma))
        chunks.gamma = gamma / 100000.0;
    png_fixed_point xy[8] = {};
    if (png_get_valid(png, info, PNG_INFO_cHRM) &&
        png_get_cHRM_fixed(png, info, &xy[0], &xy[1], &xy[2], &xy[3], &xy[4], &xy[5], &xy[6], &xy[7])) {
        chunks.hasChromaticities = true;
        double* into[4] = {chunks.white, chunks.red, chunks.green, chunks.blue};
        for (int i = 0; i < 4; ++i)
            into[i][0] = xy[2 * i] / 100000.0, into[i][1] = xy[2 * i + 1] / 100000.0;
    }
    picture.iccProfile = YKProfileOfPNGColourChunks(chunks, grey);
}

// The reader's structures with the header read and checked: `claimBytesPerPixel` is what the decoded picture
// takes a pixel (0 for a reduced read, which never holds it whole). False with the reason in *error.
bool openChecked(ReadStructs& read, YKPNGFailure& failure, std::FILE* file, uint64_t fileBytes, int claimBytesPerPixel,
                 Header& header, std::string* error) {
    read.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &failure, YKPNGOnError, YKPNGOnWarning);
    if (read.png)
        read.info = png_create_info_struct(read.png);
    if (!read.info) {
        setError(error, "out of memory for the PNG reader");
        return false;
    }
    YKPictureClaim claim{0, 0, 0, 8, "png", "zip"};
    std::string why;
    if (peekHeader(file, claim) &&
        !YKPictureClaimIsPlausible(claim, claimBytesPerPixel ? claim.channels : 0, fileBytes, &why)) {
        setError(error, "refused: " + why);
        return false;
    }
    if (!readHeader(read.png, read.info, file, failure, header)) {
        setError(error, std::string("damaged PNG: ") + failure.message);
        return false;
    }
    if (header.channels < 1 || header.channels > 4) {
        setError(error, "PNG of " + std::to_string(header.channels) + " channels");
        return false;
    }
    claim = {header.width, header.height, header.channels, 8, "png", "zip"};
    if (!YKPictureClaimIsPlausible(claim, claimBytesPerPixel ? header.channels : 0, fileBytes, &why)) {
        setError(error, "refused: " + why);
        return false;
    }
    return true;
}

// Sums of boxes of pixels, weighted by their alpha, into the rows of a smaller alpha-first bitmap: each output
// pixel is the average of the source pixels that fall on it, so a colour next to transparency does not darken.
class BoxReduction {
public:
    BoxReduction(uint32_t width, uint32_t height, NSBitmapImageRep& out)
        : width_(width), height_(height), out_(out), column_(width), columnWidth_(size_t(out.pixelsWide())),
          sums_(size_t(out.pixelsWide()) * 4) {
        const uint64_t outWidth = uint64_t(out.pixelsWide());
        for (uint32_t x = 0; x < width; ++x) {
            column_[x] = uint32_t(uint64_t(x) * outWidth / width);
            ++columnWidth_[column_[x]];
        }
    }

    // Adds source row y, `channels` samples a pixel (grey, grey alpha, RGB or RGBA).
    void add(uint32_t y, const uint8_t* row, int channels) {
        const bool alpha = channels == 2 || channels == 4;
        const int green = channels < 3 ? 0 : 1, blue = channels < 3 ? 0 : 2;
        for (uint32_t x = 0; x < width_; ++x, row += channels) {
            const uint64_t a = alpha ? row[channels - 1] : 255;
            uint64_t* sum = &sums_[4 * size_t(column_[x])];
            sum[0] += a, sum[1] += row[0] * a, sum[2] += row[green] * a, sum[3] += row[blue] * a;
        }
        ++rows_;
        const uint64_t outHeight = uint64_t(out_.pixelsHigh());
        const uint64_t box = uint64_t(y) * outHeight / height_;
        if (y + 1 == height_ || uint64_t(y + 1) * outHeight / height_ != box)
            emit(int(box));
    }

private:
    void emit(int y) {
        uint8_t* out = out_.rowAt(y);
        for (size_t x = 0; x < columnWidth_.size(); ++x, out += 4) {
            uint64_t* sum = &sums_[4 * x];
            const uint64_t count = uint64_t(columnWidth_[x]) * rows_, a = sum[0];
            out[0] = uint8_t((a + count / 2) / count);
            for (int c = 1; c < 4; ++c)
                out[c] = a ? uint8_t((sum[c] + a / 2) / a) : 0;
            sum[0] = sum[1] = sum[2] = sum[3] = 0;
        }
        rows_ = 0;
    }

    uint32_t width_, height_;
    NSBitmapImageRep& out_;
    std::vector<uint32_t> column_;      // each source column's output column
    std::vector<uint32_t> columnWidth_; // how many source columns each output column takes
    std::vector<uint64_t> sums_;        // alpha, then red, green and blue times alpha, for each output column
    uint64_t rows_ = 0;                 // source rows in the sums
};

} // namespace

bool YKIsPNGSignature(const uint8_t* bytes, size_t count) {
    return count >= 8 && png_sig_cmp(bytes, 0, 8) == 0;
}

YKPNGPicture YKReadPNG(std::FILE* file, uint64_t fileBytes, std::shared_ptr<NSBitmapImageRep> reuse,
                       std::string* error) {
    YKPNGFailure failure{};
    ReadStructs read;
    Header header;
    if (!openChecked(read, failure, file, fileBytes, 1, header, error))
        return {};

    const int n = header.channels;
    const bool alpha = n == 2 || n == 4;
    const uint32_t format = alpha ? uint32_t(NSAlphaNonpremultipliedBitmapFormat) : 0u;
    const size_t packedRow = size_t(header.width) * size_t(n);
    YKPNGPicture picture;
    picture.orientation = header.orientation;
    if (reuse && reuse.use_count() <= 2 && reuse->hasLayout(int(header.width), int(header.height), 8, n, format, packedRow))
        picture.bitmap = std::move(reuse);
    else
        picture.bitmap = std::make_shared<NSBitmapImageRep>(int(header.width), int(header.height), 8, n, alpha, false,
                                                            n < 3 ? NSCalibratedWhiteColorSpace : NSCalibratedRGBColorSpace,
                                                            format);
    std::vector<png_bytep> rows(header.height);
    for (png_uint_32 y = 0; y < header.height; ++y)
        rows[y] = picture.bitmap->rowAt(int(y));
    if (!readRows(read.png, failure, rows.data())) {
        setError(error, std::string("damaged PNG: ") + failure.message);
        return {};
    }
    takeColours(read.png, read.info, failure, n < 3, picture);
    return picture;
}

YKPNGPicture YKReadPNGReduced(std::FILE* file, uint64_t fileBytes, const YKPNGFit& fit, bool* handled,
                              std::string* error) {
    *handled = true;
    YKPNGFailure failure{};
    ReadStructs read;
    Header header;
    if (!openChecked(read, failure, file, fileBytes, 0, header, error))
        return {};
    *handled = !header.interlaced;
    if (header.interlaced)
        return {};
    // The size is asked for the picture as it is shown; rows are reduced as the file stores them.
    const bool across = header.orientation >= 5;
    const CGSize stored{double(header.width), double(header.height)};
    CGSize wanted = fit(across ? CGSize{stored.height, stored.width} : stored);
    if (across)
        wanted = CGSize{wanted.height, wanted.width};
    const auto side = [](double want, double full) {
        return uint32_t(std::isfinite(want) ? std::clamp(want, 1.0, full) : full);
    };
    const uint32_t w = side(wanted.width, stored.width), h = side(wanted.height, stored.height);
    if (w == header.width && h == header.height) {
        *handled = false;
        return {};
    }
    YKPNGPicture picture;
    picture.orientation = header.orientation;
    picture.bitmap = NSBitmapImageRep::alphaFirstBitmap(int(w), int(h));
    BoxReduction reduction(header.width, header.height, *picture.bitmap);
    std::vector<uint8_t> row(size_t(header.width) * size_t(header.channels));
    for (png_uint_32 y = 0; y < header.height; ++y) {
        if (!readRow(read.png, failure, row.data())) {
            setError(error, std::string("damaged PNG: ") + failure.message);
            return {};
        }
        reduction.add(y, row.data(), header.channels);
    }
    takeColours(read.png, read.info, failure, header.channels < 3, picture);
    return picture;
}
