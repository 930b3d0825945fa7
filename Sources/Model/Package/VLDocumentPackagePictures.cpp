/*
 * Decodes a package's picture files into the alpha-first bitmaps that textures hold, and encodes
 * such bitmaps back as TIFF. Loading tries a direct libtiff path first and falls back to the
 * general reader, whose result is then converted to the texture layout. Writing mirrors this:
 * alpha-first bitmaps are reordered row by row, and other layouts go to the general writer. The
 * direct paths share a guard that owns the libtiff handle and collects its messages, which become
 * the caller's error text. Both directions must agree on the tags, or written pictures would no
 * longer qualify for the direct reader.
 */
#include "VLDocumentPackagePictures.h"

#include "NSBitmapImageRep.h"
#include "NSException.h"
#include "VLImageTool.h"
#include "VLMorphTarget.h"
#include "YKDebug.h"
#include "YKDecodedSizeLimit.h"
#include "YKPictureFile.h"

#include <tiffio.h>

#include <cstdarg>
#include <cstdio>
#include <new>
#include <unistd.h>
#include <vector>

namespace {

/// libtiff's messages, kept for the caller instead of printed.
struct TiffMessages {
    std::string error;
    static int onError(TIFF*, void* user, const char* module, const char* format, va_list arguments) {
        auto* messages = static_cast<TiffMessages*>(user);
        char text[512];
        std::vsnprintf(text, sizeof text, format, arguments);
        // Only the first error is kept; later ones do not overwrite it.
        if (messages->error.empty())
            messages->error = std::string(module ? module : "TIFF") + ": " + text;
        // A nonzero answer tells libtiff the message is dealt with, so its global handler does not
        // print it as well.
        return 1;
    }
    static int onWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }
};

/// A TIFF file opened with our handlers, closed with the guard.
class TiffFile {
public:
    TiffFile(const std::filesystem::path& path, const char* mode) {
        TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
        // libtiff keeps the address of messages for as long as the handle is open, so both live in
        // the same object. The options themselves are needed only for the open call and are freed
        // right after it.
        TIFFOpenOptionsSetErrorHandlerExtR(options, &TiffMessages::onError, &messages);
        TIFFOpenOptionsSetWarningHandlerExtR(options, &TiffMessages::onWarning, &messages);
        tiff_ = TIFFOpenExt(path.c_str(), mode, options);
        TIFFOpenOptionsFree(options);
    }
    ~TiffFile() {
        if (tiff_)
            TIFFClose(tiff_);
    }
    // A copy would close the same handle twice, and libtiff would still report to the first
    // object's messages.
    TiffFile(const TiffFile&) = delete;
    TiffFile& operator=(const TiffFile&) = delete;
    TIFF* get() const { return tiff_; }
    /// Closes the file; false when what was written could not be flushed.
    bool close() {
        // TIFFClose returns nothing, so a failed write has to be caught here, before closing. The
        // flush comes first because fsync can only push out what libtiff has already handed to the
        // system. Needs an open handle.
        const bool flushed = TIFFFlush(tiff_) == 1 && ::fsync(TIFFFileno(tiff_)) == 0;
        TIFFClose(tiff_);
        // Keeps the destructor from closing the handle again.
        tiff_ = nullptr;
        return flushed;
    }
    TiffMessages messages;

private:
    TIFF* tiff_ = nullptr;
};

// Reads a tag, or gives the fallback when the file lacks it. libtiff stores through an untyped
// pointer, so T must be exactly the type it uses for that tag: 32 bits for width, 16 bits for
// samples per pixel.
template <class T> T field(TIFF* tiff, ttag_t tag, T fallback) {
    T value = fallback;
    return TIFFGetField(tiff, tag, &value) == 1 ? value : fallback;
}

/// The pictures the package writes (8-bit RGB or RGBA with unassociated alpha, in strips, upright, without a
/// colour profile) go straight from the strips into the texture's layout. Anything else answers false, and
/// the general picture reader takes the file.
bool readOwnTiff(const std::filesystem::path& path, std::shared_ptr<NSBitmapImageRep>& picture, std::string* error) {
    // True means the answer is final, even with an empty picture and the reason in *error; the
    // caller then does not try the general reader.
    TiffFile file(path, "r");
    TIFF* tiff = file.get();
    if (!tiff || TIFFIsTiled(tiff))
        return false;
    const uint32_t width = field<uint32_t>(tiff, TIFFTAG_IMAGEWIDTH, 0);
    const uint32_t height = field<uint32_t>(tiff, TIFFTAG_IMAGELENGTH, 0);
    const uint16_t samples = field<uint16_t>(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    uint16_t extraCount = 0;
    uint16_t* extra = nullptr;
    TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
    uint32_t profileLength = 0;
    void* profile = nullptr;
    // The fallbacks decide what a missing tag means: no bit depth counts as 1 and no photometric
    // as 0xffff, so both turn the file away, while a missing orientation or sample format is
    // accepted.
    const bool ownLayout =
        field<uint16_t>(tiff, TIFFTAG_BITSPERSAMPLE, 1) == 8 &&
        field<uint16_t>(tiff, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT) == SAMPLEFORMAT_UINT &&
        field<uint16_t>(tiff, TIFFTAG_PHOTOMETRIC, 0xffff) == PHOTOMETRIC_RGB &&
        field<uint16_t>(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) == PLANARCONFIG_CONTIG &&
        field<uint16_t>(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) == ORIENTATION_TOPLEFT &&
        TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &profileLength, &profile) != 1 &&
        ((samples == 3 && extraCount == 0) ||
         (samples == 4 && extraCount == 1 && extra && extra[0] == EXTRASAMPLE_UNASSALPHA));
    if (!ownLayout || width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX)
        return false;
    // Counted at 4 bytes a pixel even for RGB files, since the bitmap gets an alpha byte, and
    // checked before anything is allocated.
    if (!YKDecodedSizeFits(width, height, 4, error))
        return true; // too large for any reader: no picture
    // Without the tag the picture is a single strip. The tag may also exceed the height, so it is
    // capped to keep the strip buffer no larger than the picture.
    const uint32_t rowsPerStrip = std::min(field<uint32_t>(tiff, TIFFTAG_ROWSPERSTRIP, height), height);
    const tmsize_t rowBytes = static_cast<tmsize_t>(width) * samples;
    if (rowsPerStrip == 0 || TIFFScanlineSize(tiff) != rowBytes)
        return false;
    picture = NSBitmapImageRep::alphaFirstBitmap(static_cast<int>(width), static_cast<int>(height));
    std::vector<uint8_t> strip(static_cast<size_t>(rowBytes) * rowsPerStrip);
    // Neither top nor the step exceeds INT32_MAX, so the sum cannot wrap. With 100 rows in strips
    // of 32, top runs 0, 32, 64, 96 and the last strip has 4 rows.
    for (uint32_t top = 0; top < height; top += rowsPerStrip) {
        const uint32_t rows = std::min(rowsPerStrip, height - top);
        const tmsize_t wanted = rowBytes * rows;
        if (TIFFReadEncodedStrip(tiff, TIFFComputeStrip(tiff, top, 0), strip.data(), wanted) != wanted) {
            if (error)
                *error = file.messages.error.empty() ? "a strip of the picture cannot be read" : file.messages.error;
            // Drops the partly filled bitmap, so the caller sees a failure and not half a picture.
            picture.reset();
            return true;
        }
        for (uint32_t r = 0; r < rows; ++r) {
            // Strip rows are packed tightly, while bitmap rows may end in padding, so each side
            // steps by its own row length.
            const uint8_t* source = strip.data() + static_cast<size_t>(r) * rowBytes;
            uint8_t* target = picture->bitmapData() + static_cast<size_t>(top + r) * picture->bytesPerRow();
            if (samples == 4) {
                for (uint32_t x = 0; x < width; ++x, source += 4, target += 4) {
                    // RGBA becomes ARGB: file bytes 10 20 30 128 are stored as 128 10 20 30.
                    target[0] = source[3];
                    target[1] = source[0];
                    target[2] = source[1];
                    target[3] = source[2];
                }
            } else {
                for (uint32_t x = 0; x < width; ++x, source += 3, target += 4) {
                    // RGB files carry no alpha, so each pixel is made opaque.
                    target[0] = 255;
                    target[1] = source[0];
                    target[2] = source[1];
                    target[3] = source[2];
                }
            }
        }
    }
    return true;
}

} // namespace

std::shared_ptr<NSBitmapImageRep> VLDocumentPackageLoadPicture(const std::filesystem::path& path, std::string* error) {
    // Only a plain file is opened: a pipe in a package would keep the reader waiting for a writer.
    std::error_code notFile;
    if (!std::filesystem::is_regular_file(path, notFile)) {
        if (error)
            *error = "not a picture file";
        return nullptr;
    }
    // Whatever a damaged file or a full memory makes a decoder throw comes back as the picture's error.
    try {
        std::shared_ptr<NSBitmapImageRep> picture;
        if (readOwnTiff(path, picture, error))
            return picture;
        std::string colour;
        picture = YKReadPictureFile(path, error, &colour);
        if (!picture)
            return nullptr;
        // A colour message is only logged; the picture is still used.
        if (!colour.empty())
            YKLogWarning("{}: {}", path.string(), colour);
        auto converted = VLImageTool::repFromRep(picture);
        if (!converted && error)
            *error = "the picture cannot be converted";
        return converted;
    } catch (const std::bad_alloc&) {
        if (error)
            *error = "there is not enough memory to decode the picture";
    } catch (const NSException& e) {
        if (error)
            *error = e.reason().empty() ? e.name() : e.reason();
    }
    return nullptr;
}

bool VLDocumentPackageWritePicture(const NSBitmapImageRep& picture, const std::filesystem::path& path,
                                   std::string* error) {
    // Pictures in the textures' own layout go to libtiff row by row; any other layout takes the general writer.
    const bool argb = picture.isAlphaFirst() && !picture.isFloat() && picture.bitsPerPixel() == 32 &&
                      picture.samplesPerPixel() == 4 && !picture.isPlanar() &&
                      picture.hasAlpha() && !picture.isPremultiplied();
    if (!argb) {
        YKPictureWriteOptions options;
        options.format = "tiff";
        options.compression = "lzw";
        return YKWritePictureFile(picture, path, options, error);
    }
    TiffFile file(path, "w");
    TIFF* tiff = file.get();
    if (!tiff) {
        if (error)
            *error = file.messages.error.empty() ? "the file cannot be created" : file.messages.error;
        return false;
    }
    const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(picture.pixelsWide()));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(picture.pixelsHigh()));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 4);
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &extra);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    // The default strip size is worked out from the length of a row, so width, bit depth and
    // sample count must be set before this.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
    const int width = picture.pixelsWide();
    std::vector<uint8_t> row(static_cast<size_t>(width) * 4);
    bool written = true;
    for (int y = 0; written && y < picture.pixelsHigh(); ++y) {
        const uint8_t* source = picture.bitmapData() + static_cast<size_t>(y) * picture.bytesPerRow();
        uint8_t* target = row.data();
        for (int x = 0; x < width; ++x, source += 4, target += 4) {
            // The reverse of the reader's order: 128 10 20 30 goes out as 10 20 30 128.
            target[0] = source[1];
            target[1] = source[2];
            target[2] = source[3];
            target[3] = source[0];
        }
        written = TIFFWriteScanline(tiff, row.data(), static_cast<uint32_t>(y), 0) == 1;
    }
    // Closed even after a failed row, so that the handle is released before the file is removed.
    const bool closed = file.close();
    if (!written || !closed) {
        if (error)
            *error = file.messages.error.empty() ? "the picture cannot be written" : file.messages.error;
        // A failed removal is ignored, because the write error is what the caller needs to hear.
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        return false;
    }
    return true;
}

std::shared_ptr<NSBitmapImageRep> VLDocumentPackagePlaceholderPicture() {
    // The one shared bitmap of every placeholder: textures replace their bitmap, never edit it.
    return VLMorphTarget::defaultTextureRep();
}
