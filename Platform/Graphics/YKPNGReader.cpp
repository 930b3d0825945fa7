#include "YKPNGReader.h"

#include "YKPNGFailure.h"
#include "YKPictureClaims.h"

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
    png_set_interlace_handling(png);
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

} // namespace

bool YKIsPNGSignature(const uint8_t* bytes, size_t count) {
    return count >= 8 && png_sig_cmp(bytes, 0, 8) == 0;
}

YKPNGPicture YKReadPNG(std::FILE* file, uint64_t fileBytes, std::shared_ptr<NSBitmapImageRep> reuse,
                       std::string* error) {
    YKPNGFailure failure{};
    ReadStructs read;
    read.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &failure, YKPNGOnError, YKPNGOnWarning);
    if (read.png)
        read.info = png_create_info_struct(read.png);
    if (!read.info) {
        setError(error, "out of memory for the PNG reader");
        return {};
    }
    YKPictureClaim claim{0, 0, 0, 8, "png", "zip"};
    std::string why;
    if (peekHeader(file, claim) && !YKPictureClaimIsPlausible(claim, claim.channels, fileBytes, &why)) {
        setError(error, "refused: " + why);
        return {};
    }
    Header header;
    if (!readHeader(read.png, read.info, file, failure, header)) {
        setError(error, std::string("damaged PNG: ") + failure.message);
        return {};
    }
    if (header.channels < 1 || header.channels > 4) {
        setError(error, "PNG of " + std::to_string(header.channels) + " channels");
        return {};
    }
    claim = {header.width, header.height, header.channels, 8, "png", "zip"};
    if (!YKPictureClaimIsPlausible(claim, header.channels, fileBytes, &why)) {
        setError(error, "refused: " + why);
        return {};
    }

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
    png_charp profileName = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 profileLength = 0;
    if (png_get_iCCP(read.png, read.info, &profileName, &compression, &profile, &profileLength) && profile)
        picture.iccProfile.assign(profile, profile + profileLength);
    return picture;
}
