/*
 * Decodes picture files and in-memory picture data into NSBitmapImageRep objects, and encodes such
 * bitmaps to files or bytes. A full read starts in readPath, which sorts the file by its first
 * bytes and hands it to the PNG, WebP or OpenImageIO reader; embedded profiles are then applied,
 * and PNG and OpenImageIO pictures are turned upright last. The reduced entry points decode PNG
 * alone and return null for other data. Both writing functions run the closure built by
 * YKPictureFileWriter. Failure comes back as null, false or an empty vector, whereas an unusable
 * colour profile is a warning and the picture is still returned.
 */
#include "YKPictureFile.h"

#include "CGColorSpace.h"
#include "NSException.h"
#include "YKBitmapPixels.h"
#include "YKDecodedSizeLimit.h"
#include "YKEmbeddedColorProfile.h"
#include "YKFileReplacement.h"
#include "YKHEIFColourProfile.h"
#include "YKOpenEXRHeaders.h"
#include "YKPNGReader.h"
#include "YKPhotoshopInks.h"
#include "YKPictureClaims.h"
#include "YKWebPReader.h"
#include "YKWorkingPixels.h"

#include <OpenImageIO/imageio.h>
#include <OpenImageIO/strutil.h>
#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>
#include <tiffio.h>

namespace fs = std::filesystem;

namespace {

// A null `error` is allowed and drops the text. A second call replaces the first one's text, so
// where several steps share a string it holds the last reason set.
void setError(std::string* error, std::string text) {
    if (error)
        *error = std::move(text);
}

// EXIF orientation: how the stored pixels must be turned to show the picture upright. `out` is a view of the
// turned bitmap's own bytes, so the turn needs no third copy of the picture.
void orientUpright(const cv::Mat& src, int orientation, cv::Mat out) {
    // `out` must already have the turned size and the source's type. OpenCV then writes into the
    // bytes it views; with another size it would allocate a new buffer for this local header, and
    // the caller's bitmap would stay unfilled.
    switch (orientation) {
    case 2:
        cv::flip(src, out, 1);
        break;
    case 3:
        cv::flip(src, out, -1);
        break;
    case 4:
        cv::flip(src, out, 0);
        break;
    case 5:
        cv::transpose(src, out);
        break;
    case 6:
        cv::rotate(src, out, cv::ROTATE_90_CLOCKWISE);
        break;
    case 7:
        // Transposing and then flipping both ways mirrors about the other diagonal. In a stored
        // picture 3 wide and 2 high, the pixel at row 0, column 0 stays there in the transpose and
        // then lands at row 2, column 1, the bottom right corner of the turned 2 by 3 picture.
        cv::transpose(src, out), cv::flip(out, out, -1);
        break;
    case 8:
        cv::rotate(src, out, cv::ROTATE_90_COUNTERCLOCKWISE);
        break;
    }
}

// The bitmap turned upright for an EXIF orientation of 2 to 8; other values leave it as it is.
std::shared_ptr<NSBitmapImageRep> upright(std::shared_ptr<NSBitmapImageRep> rep, int orientation) {
    // A picture that needs no turn comes back as the same object, without a copy. `rep` must not
    // be null, since the lines below use it unchecked.
    if (orientation <= 1 || orientation > 8)
        return rep;
    const bool across = orientation >= 5; // the turns that swap width and height
    // A 4000 by 3000 picture with orientation 6 gets a target of 3000 by 4000; with orientation 3
    // the target stays 4000 by 3000.
    const int w = across ? rep->pixelsHigh() : rep->pixelsWide(), h = across ? rep->pixelsWide() : rep->pixelsHigh();
    auto turned = std::make_shared<NSBitmapImageRep>(w, h, rep->bitsPerSample(), rep->samplesPerPixel(),
                                                     rep->hasAlpha(), false, rep->colorSpaceName(), rep->bitmapFormat());
    orientUpright(YKBitmapAsMat(*rep), orientation, YKBitmapAsMat(*turned));
    return turned;
}

// The pixel layout a picture is decoded into, as opposed to the one its file stores. layoutFor
// chooses it, and the size check, the allocation and the strides of the read all follow from it,
// so they have to use the same instance.
struct ReadLayout {
    int samples, bitsPerSample;
    bool alpha;
    uint32_t format;
    std::string colorSpace;
};

// The profile a file embeds, as its reader hands it over; empty when none.
std::vector<uint8_t> iccProfileOf(const OIIO::ImageSpec& spec) {
    // The type is tested before the bytes are touched: an attribute of another type under this
    // name counts as no profile.
    const OIIO::ParamValue* attribute = spec.find_attribute("ICCProfile");
    if (!attribute || attribute->type().basetype != OIIO::TypeDesc::UINT8 || attribute->nvalues() <= 0)
        return {};
    const auto* bytes = static_cast<const uint8_t*>(attribute->data());
    // The length is a product because the bytes may be one value of an array type or many values
    // of a plain one. A 3000-byte profile is 3000 × 1 in the first form and 1 × 3000 in the
    // second.
    return std::vector<uint8_t>(bytes, bytes + size_t(attribute->type().numelements()) * size_t(attribute->nvalues()));
}

// Floating-point pictures hold light as renderers compute it, linear (OpenEXR, Radiance, float TIFF), unless the
// file says its numbers carry the sRGB curve.
bool holdsLinearLight(const OIIO::ImageSpec& spec) {
    return !OIIO::Strutil::iequals(spec.get_string_attribute("oiio:ColorSpace"), "sRGB");
}

// Sorts a picture into one of two families by its sample type. Floating-point pictures become
// 32-bit RGBA whatever their channel count, and the others become 8 bits a sample with one to four
// samples, so 16-bit integers are narrowed by the read.
ReadLayout layoutFor(const OIIO::ImageSpec& spec) {
    const bool floating = spec.format.basetype == OIIO::TypeDesc::FLOAT ||
                          spec.format.basetype == OIIO::TypeDesc::HALF ||
                          spec.format.basetype == OIIO::TypeDesc::DOUBLE;
    if (floating)
        return {4, 32, true, NSFloatingPointSamplesBitmapFormat,
                holdsLinearLight(spec) ? YKLinearRGBColorSpace : NSCalibratedRGBColorSpace};
    // Channels past the fourth are dropped. A five-channel file gives n = 4 with alpha, which is
    // also the layout readInks expects for four inks and an extra sample.
    const int n = std::min(spec.nchannels, 4);
    // Two or four channels imply alpha even if the file marks none; with another count the file's
    // own alpha index decides, provided it lies among the channels kept. A single channel is never
    // taken for alpha, because of the n > 1 tests below.
    const bool alpha = n == 2 || n == 4 || (spec.alpha_channel >= 0 && spec.alpha_channel < n);
    return {n, 8, alpha && n > 1, alpha && n > 1 ? uint32_t(NSAlphaNonpremultipliedBitmapFormat) : 0u,
            n < 3 ? NSCalibratedWhiteColorSpace : NSCalibratedRGBColorSpace};
}

// Floating-point pixels (premultiplied R G B A) from the profile to linear sRGB, the space of such bitmaps.
void convertFloatsToLinearSRGB(NSBitmapImageRep& rep, const std::vector<uint8_t>& profile,
                               std::string* colourWarning) {
    // Works in place on the bitmap's own floats, in three passes: divide the colours by alpha,
    // convert, multiply by alpha again. The conversion is not a plain scaling, so running it on
    // premultiplied numbers would shift the colours of translucent pixels. A red of 0.25 at alpha
    // 0.5 is converted as 0.5, and the result is then halved.
    const CGColorSpaceRef space = CGColorSpace::createWithICCProfile(profile);
    if (!space) {
        setError(colourWarning, YKUnusableProfileWarning("not an RGB profile that can be read"));
        return;
    }
    cv::Mat pixels = YKBitmapAsMat(rep);
    for (int y = 0; y < pixels.rows; ++y) {
        // Pixels are addressed through the row pointer, four floats apart, so padding at the end
        // of a row does no harm. Pixels with alpha 0 skip the division, which would yield
        // infinities or NaN.
        float* p = pixels.ptr<float>(y);
        for (int x = 0; x < pixels.cols; ++x, p += 4)
            if (p[3] > 0)
                p[0] /= p[3], p[1] /= p[3], p[2] /= p[3];
    }
    space->toWorking(pixels);
    for (int y = 0; y < pixels.rows; ++y) {
        float* p = pixels.ptr<float>(y);
        for (int x = 0; x < pixels.cols; ++x, p += 4)
            p[0] *= p[3], p[1] *= p[3], p[2] *= p[3];
    }
}

// Whether the profile describes CMYK inks (the colour space signature is at byte 16 of a profile).
bool isInksProfile(const std::vector<uint8_t>& profile) {
    // The signature takes up bytes 16 to 19, hence the minimum of 20 bytes before the comparison.
    // An empty profile is therefore answered with false.
    return profile.size() >= 20 && std::memcmp(profile.data() + 16, "CMYK", 4) == 0;
}

// Whether the file is a TIFF of CMYK inks (four, and a fifth sample taken for alpha), which readInks reads.
bool isInksTiff(const OIIO::ImageInput& in) {
    const OIIO::ImageSpec& spec = in.spec();
    return std::string(in.format_name()) == "tiff" && spec.get_int_attribute("tiff:PhotometricInterpretation") == 5 &&
           (spec.nchannels == 3 || spec.nchannels == 5); // OpenImageIO shows four inks as the RGB it made of them
}

// A CMYK TIFF's inks as the file stores them (0 is no ink), converted into `rep` (8-bit RGB, or RGBA for a fifth
// sample): through the CMYK profile the file embeds, or, without one or with one that cannot be used (the reason
// in *colourWarning), subtracted from white. OpenImageIO's own conversion knows nothing of the profile, and hands
// a fifth sample over as a fifth ink. The inks are read a band of rows at a time. False when they cannot be read.
bool readInks(const fs::path& path, const std::vector<uint8_t>& profile, NSBitmapImageRep& rep, std::string* error,
              std::string* colourWarning) {
    // The file is opened a second time with its own settings, because the reader that readOpened
    // holds was opened without the raw colour request and would hand over RGB in place of the
    // inks.
    OIIO::ImageSpec config;
    config.attribute("oiio:RawColor", 1);
    config.attribute("oiio:UnassociatedAlpha", 1);
    auto raw = OIIO::ImageInput::open(path.string(), &config);
    if (!raw) {
        setError(error, OIIO::geterror());
        return false;
    }
    const OIIO::ImageSpec& spec = raw->spec();
    const int channels = spec.nchannels;
    // `rep` was laid out from the first open, and the buffers and row writes below trust its size.
    // The sample counts must differ by one: four inks fill 3 samples (RGB), and four inks plus an
    // extra one fill 4 (RGBA).
    if ((channels != 4 && channels != 5) || channels - 1 != rep.samplesPerPixel() || rep.bitsPerSample() != 8 ||
        spec.width != rep.pixelsWide() || spec.height != rep.pixelsHigh()) {
        setError(error, "the CMYK picture's layout changed between two reads");
        return false;
    }
    // A null conversion is no failure here. It selects the plain subtraction below, both when
    // there is no profile and when the profile was refused.
    const auto conversion =
        profile.empty()
            ? nullptr
            : YKEmbeddedColorProfile::conversionToSRGB(profile.data(), profile.size(), YKPictureColorModel::cmyk,
                                                       YKProfilePixels::argb, colourWarning);
    const size_t w = size_t(spec.width);
    const int samples = rep.samplesPerPixel();
    constexpr int kBand = 64;
    // The band holds up to 64 rows as stored, while `cmyk` and `argb` hold one row each. A
    // 5000-pixel-wide picture with four channels needs 5000 × 4 × 64 = 1,280,000 bytes for the
    // band, whatever its height.
    std::vector<uint8_t> band(w * size_t(channels) * kBand), cmyk(w * 4), argb(w * 4);
    for (int y0 = 0; y0 < spec.height; y0 += kBand) {
        const int y1 = std::min(spec.height, y0 + kBand);
        // The end row is exclusive, and spec.y is added because the rows are numbered from the
        // data window's origin, which need not be 0. The last band may be shorter: with 100 rows
        // the bands are 0 to 64 and 64 to 100.
        if (!raw->read_scanlines(0, 0, spec.y + y0, spec.y + y1, 0, 0, channels, OIIO::TypeDesc::UINT8, band.data())) {
            setError(error, raw->geterror());
            return false;
        }
        for (int y = y0; y < y1; ++y) {
            // `ink` points at this row inside the band. The copy takes the first four samples of
            // each pixel and steps over a fifth, which is picked up again when the row is written
            // out.
            const uint8_t* ink = band.data() + size_t(y - y0) * w * size_t(channels);
            for (size_t x = 0; x < w; ++x)
                std::memcpy(&cmyk[4 * x], ink + x * size_t(channels), 4);
            if (conversion) {
                // The flag is false because 0 means no ink in these files; readPhotoshopInks
                // passes true for the opposite sense.
                conversion->convertCMYK(cmyk.data(), false, argb.data(), w);
            } else {
                // Each colour is what its ink leaves of white, scaled by what black leaves; adding
                // 127 rounds to the nearest value. With cyan 55 and black 55, red is (200 × 200 +
                // 127) / 255 = 157. Byte 0 of each group is the alpha slot and is not filled,
                // since it is not copied out.
                for (size_t x = 0; x < 4 * w; x += 4) {
                    const unsigned paper = 255u - cmyk[x + 3];
                    for (int c = 0; c < 3; ++c)
                        argb[x + 1 + c] = uint8_t(((255u - cmyk[x + c]) * paper + 127) / 255);
                }
            }
            uint8_t* out = rep.rowAt(y);
            // `out` advances by 3 or 4 bytes to match the bitmap. The three colour bytes start at
            // offset 1 of the A R G B group, and the file's fifth sample goes into the alpha place
            // unconverted.
            for (size_t x = 0; x < w; ++x, out += samples) {
                std::memcpy(out, &argb[4 * x + 1], 3);
                if (samples == 4)
                    out[3] = ink[x * size_t(channels) + 4];
            }
        }
    }
    raw->close();
    return true;
}

// A CMYK Photoshop document's inks (YKReadPhotoshopInks) converted through the CMYK profile it embeds into `rep`
// (8-bit RGB, as OpenImageIO lays out a document without transparency). False when the profile cannot be used
// (the reason in *colourWarning) or the inks cannot be read so: the caller then takes OpenImageIO's RGB.
bool readPhotoshopInks(const fs::path& path, const std::vector<uint8_t>& profile, NSBitmapImageRep& rep,
                       std::string* colourWarning) {
    // This test comes before the profile is examined, so a bitmap of another layout is turned down
    // without a colour warning.
    if (rep.samplesPerPixel() != 3 || rep.bitsPerSample() != 8)
        return false;
    const auto conversion = YKEmbeddedColorProfile::conversionToSRGB(
        profile.data(), profile.size(), YKPictureColorModel::cmyk, YKProfilePixels::argb, colourWarning);
    if (!conversion)
        return false;
    const size_t w = size_t(rep.pixelsWide());
    std::vector<uint8_t> cmyk(4 * w), argb(4 * w);
    // Turns false at the first row that does not fit the bitmap and stays false. The callback
    // returns nothing and cannot stop the reader, so it ignores the remaining rows, and the result
    // is rejected at the end.
    bool sameSize = true;
    const bool read = YKReadPhotoshopInks(
        path,
        [&](int y, const uint8_t* const planes[4], int width) {
            // Checked ahead of the copy: a width other than w would overrun or underfill the row
            // buffers, and a row number past the height would write outside the bitmap.
            sameSize = sameSize && size_t(width) == w && y < rep.pixelsHigh();
            if (!sameSize)
                return;
            // The inks arrive as four separate rows, one for each ink, whereas the conversion
            // takes them interleaved, four bytes to a pixel.
            for (size_t x = 0; x < w; ++x)
                for (int c = 0; c < 4; ++c)
                    cmyk[4 * x + size_t(c)] = planes[c][x];
            conversion->convertCMYK(cmyk.data(), true, argb.data(), w); // 255 is no ink
            uint8_t* out = rep.rowAt(y);
            for (size_t x = 0; x < w; ++x)
                std::memcpy(out + 3 * x, &argb[4 * x + 1], 3);
        },
        nullptr);
    return read && sameSize;
}

// A decoded picture's colours from the profile its file embeds to sRGB (an empty profile changes nothing); a
// profile that cannot be used leaves the numbers as they are, with the reason in *colourWarning.
void convertToSRGB(NSBitmapImageRep& rep, const std::vector<uint8_t>& profile, std::string* colourWarning) {
    if (profile.empty())
        return;
    // A CMYK picture's profile describes its inks, which were converted through it as they were read, or which
    // OpenImageIO turned into RGB itself (a Photoshop document with transparency): no fault of the file either way.
    if (isInksProfile(profile) && rep.samplesPerPixel() >= 3)
        return;
    // Floats take a path of their own: the conversion below works on 8-bit samples, and float
    // bitmaps end up linear while 8-bit ones get the sRGB curve.
    if (rep.isFloat())
        return convertFloatsToLinearSRGB(rep, profile, colourWarning);
    const int samples = rep.samplesPerPixel();
    // Other layouts keep their numbers. The test also keeps the index samples - 1 within the four
    // entries of kPixels, which are ordered by sample count: 2 samples select entry 1, grey with
    // alpha.
    if (rep.bitsPerSample() != 8 || samples < 1 || samples > 4)
        return;
    static constexpr YKProfilePixels kPixels[] = {YKProfilePixels::grey, YKProfilePixels::greyAlpha,
                                                  YKProfilePixels::rgb, YKProfilePixels::rgba};
    const auto conversion = YKEmbeddedColorProfile::conversionToSRGB(
        profile.data(), profile.size(), samples < 3 ? YKPictureColorModel::grey : YKPictureColorModel::rgb,
        kPixels[samples - 1], colourWarning);
    if (!conversion)
        return;
    // Converts row by row through rowAt, passing the width in pixels, so that padding between rows
    // is not treated as colour.
    for (int y = 0; y < rep.pixelsHigh(); ++y)
        conversion->convert(rep.rowAt(y), size_t(rep.pixelsWide()));
}

// The header's claim, checked before the decoder or we allocate a single row.
bool plausible(const OIIO::ImageInput& in, const ReadLayout& layout, uintmax_t fileBytes, std::string* error) {
    const OIIO::ImageSpec& spec = in.spec();
    YKPictureClaim claim;
    claim.width = spec.width;
    claim.height = spec.height;
    claim.channels = spec.nchannels;
    // The file's stated depth is preferred because the reader may widen samples in memory. Without
    // the attribute the in-memory type decides: a two-byte type counts as 16 bits.
    claim.bitsPerSample = spec.get_int_attribute("oiio:BitsPerSample", int(spec.format.size() * 8));
    claim.format = in.format_name();
    claim.compression = spec.get_string_attribute("compression");
    std::string why;
    // The second argument is the decoded size of one pixel in bytes: 4 × 32 / 8 = 16 for a float
    // picture, 3 × 8 / 8 = 3 for RGB. It is measured against the real file size, so a tiny file
    // cannot claim a huge picture unnoticed.
    if (YKPictureClaimIsPlausible(claim, layout.samples * layout.bitsPerSample / 8, fileBytes, &why))
        return true;
    setError(error, "refused: " + why);
    return false;
}

// Decodes the first image of an already opened file. The order matters: the claim is checked
// before allocation, samples are read and spread before the colour conversion, and the turn comes
// last because it may swap the width and height that the earlier steps take from the header. `in`
// stays open for the caller to close.
std::shared_ptr<NSBitmapImageRep> readOpened(OIIO::ImageInput& in, const fs::path& path, uintmax_t fileBytes,
                                             std::shared_ptr<NSBitmapImageRep> reuse, std::string* error,
                                             std::string* warning, std::string* colourWarning) {
    const OIIO::ImageSpec& spec = in.spec();
    if (spec.width <= 0 || spec.height <= 0 || spec.nchannels <= 0 || spec.depth > 1) {
        setError(error, "not a two-dimensional picture");
        return nullptr;
    }
    const ReadLayout layout = layoutFor(spec);
    if (!plausible(in, layout, fileBytes, error))
        return nullptr;
    std::shared_ptr<NSBitmapImageRep> rep;
    const size_t packedRow = size_t(spec.width) * size_t(layout.samples * layout.bitsPerSample / 8);
    // The parameter itself is one owner, and one more is allowed for a caller that kept its
    // pointer. A third owner means that someone else may still be showing the pixels, so a new
    // bitmap is made. The row length must match as well: an RGB picture 1000 wide asks for rows of
    // exactly 3000 bytes.
    if (reuse && reuse.use_count() <= 2 &&
        reuse->hasLayout(spec.width, spec.height, layout.bitsPerSample, layout.samples, layout.format, packedRow))
        rep = std::move(reuse);
    else
        rep = std::make_shared<NSBitmapImageRep>(spec.width, spec.height, layout.bitsPerSample, layout.samples,
                                                 layout.alpha, false, layout.colorSpace, layout.format);

    const int sourceChannels = std::min(spec.nchannels, 4);
    const auto type = layout.bitsPerSample == 32 ? OIIO::TypeDesc::FLOAT : OIIO::TypeDesc::UINT8;
    // The distance between pixels follows the bitmap, not the file. A float RGB file fills 12 of
    // every 16 bytes, leaving the alpha place free for the loop further down.
    const OIIO::stride_t pixelStride = layout.samples * layout.bitsPerSample / 8;
    // The HEIF reader hands over no profile: libheif finds it in the container.
    std::vector<uint8_t> profile = iccProfileOf(spec);
    if (profile.empty() && std::string(in.format_name()) == "heif")
        profile = YKHEIFColourProfile(path);
    // CMYK TIFFs bypass read_image altogether, and a failure there ends the read. A Photoshop
    // document is more lenient: if readPhotoshopInks returns false, read_image below fills the
    // whole bitmap, overwriting the rows already converted.
    const bool inks = isInksTiff(in) && layout.bitsPerSample == 8;
    if (inks && !readInks(path, profile, *rep, error, colourWarning))
        return nullptr;
    const bool photoshopInks = !inks && isInksProfile(profile) && std::string(in.format_name()) == "psd" &&
                               readPhotoshopInks(path, profile, *rep, colourWarning);
    if (!inks && !photoshopInks &&
        !in.read_image(0, 0, 0, sourceChannels, type, rep->bitmapData(), pixelStride,
                       OIIO::stride_t(rep->bytesPerRow()))) {
        setError(error, in.geterror());
        return nullptr;
    }
    // The JPEG reader fills in what a damaged or cut file lacks and says so only in its messages.
    if (const std::string message = in.geterror(); !message.empty() && std::string(in.format_name()) == "jpeg")
        setError(warning, "damaged JPEG file: " + message + "; what could not be read is filled in with grey");
    if (layout.bitsPerSample == 32 && sourceChannels < 4) {
        // Float pictures are always handed out as RGBA: spread grey, add an opaque alpha.
        for (int y = 0; y < rep->pixelsHigh(); ++y) {
            float* p = reinterpret_cast<float*>(rep->rowAt(y));
            for (int x = 0; x < rep->pixelsWide(); ++x, p += 4) {
                // The order of the assignments matters: alpha sits in p[1] and must be moved
                // before grey is spread over it. A pixel read as 0.2, 0.5 becomes 0.2, 0.2, 0.2,
                // 0.5.
                if (sourceChannels == 2)
                    p[3] = p[1], p[1] = p[2] = p[0];
                else if (sourceChannels == 1)
                    p[1] = p[2] = p[0], p[3] = 1.0f;
                else
                    p[3] = 1.0f;
            }
        }
    }
    // readInks has already produced RGB, so a second conversion is skipped here. Converted
    // Photoshop inks do go in, but convertToSRGB turns back at their CMYK profile.
    if (!inks)
        convertToSRGB(*rep, profile, colourWarning);
    // A file without the attribute counts as orientation 1 and is returned as read.
    return upright(std::move(rep), spec.get_int_attribute("Orientation", 1));
}

// Reads PNG files with our own libpng decoder: it keeps nothing of a damaged file and bounds what it allocates.
std::shared_ptr<NSBitmapImageRep> readPNG(const fs::path& path, uintmax_t fileBytes,
                                          std::shared_ptr<NSBitmapImageRep> reuse, std::string* error,
                                          std::string* colourWarning) {
    // The deleter closes the file on each way out, exceptions included; it is not called for a
    // null pointer, so a failed fopen needs no extra care.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) {
        setError(error, "cannot open " + path.string());
        return nullptr;
    }
    YKPNGPicture picture = YKReadPNG(file.get(), fileBytes, std::move(reuse), error);
    if (!picture.bitmap)
        return nullptr;
    if (!picture.profileWarning.empty())
        setError(colourWarning, YKUnusableProfileWarning(picture.profileWarning));
    convertToSRGB(*picture.bitmap, picture.iccProfile, colourWarning);
    return upright(std::move(picture.bitmap), picture.orientation);
}

// A PNG open in `file` reduced while it is read (YKReadPictureFileReduced).
std::shared_ptr<NSBitmapImageRep> readPNGReduced(std::FILE* file, uint64_t fileBytes, const YKPictureFit& fit,
                                                 bool* reduced, std::string* error, std::string* colourWarning) {
    YKPNGPicture picture = YKReadPNGReduced(file, fileBytes, fit, reduced, error);
    if (!picture.bitmap)
        return nullptr;
    if (!picture.profileWarning.empty())
        setError(colourWarning, YKUnusableProfileWarning(picture.profileWarning));
    // The bitmap is A R G B whatever the file held; a grey file's profile is a grey one.
    const std::vector<uint8_t>& profile = picture.iccProfile;
    // The profile has to be matched by its own colour model, because the A R G B bitmap no longer
    // tells whether the file was grey. The signature is compared at bytes 16 to 19, as in
    // isInksProfile.
    const bool grey = profile.size() >= 20 && std::memcmp(profile.data() + 16, "GRAY", 4) == 0;
    if (const auto conversion = YKEmbeddedColorProfile::conversionToSRGB(
            profile.data(), profile.size(), grey ? YKPictureColorModel::grey : YKPictureColorModel::rgb,
            YKProfilePixels::argb, colourWarning))
        for (int y = 0; y < picture.bitmap->pixelsHigh(); ++y)
            conversion->convert(picture.bitmap->rowAt(y), size_t(picture.bitmap->pixelsWide()));
    return upright(std::move(picture.bitmap), picture.orientation);
}

// Runs a read, turning what it throws into the reason in *error.
template <typename Read> std::shared_ptr<NSBitmapImageRep> guarded(std::string* error, Read read) {
    try {
        return read();
    } catch (const NSException& e) {
        setError(error, e.what());
    } catch (const std::bad_alloc&) {
        setError(error, "not enough memory to decode the picture");
    } catch (const std::exception& e) {
        setError(error, e.what());
    }
    return nullptr;
}

// Reads WebP files with libwebp, which hands over their alpha as the file stores it.
std::shared_ptr<NSBitmapImageRep> readWebP(const fs::path& path, uintmax_t fileBytes,
                                           std::shared_ptr<NSBitmapImageRep> reuse, std::string* error,
                                           std::string* colourWarning) {
    // The compressed bytes are held whole while they decode: bounded like any decoded picture.
    if (!YKDecodedBytesFit(fileBytes, error))
        return nullptr;
    // The buffer takes the size measured earlier. If the file has shrunk since, the read falls
    // short and is reported as a failure instead of decoding trailing zeros.
    std::vector<uint8_t> bytes(static_cast<size_t>(fileBytes));
    std::ifstream file(path, std::ios::binary);
    if (!file.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()))) {
        setError(error, "cannot read " + path.string());
        return nullptr;
    }
    YKWebPPicture picture = YKDecodeWebP(bytes.data(), bytes.size(), std::move(reuse), error);
    if (picture.bitmap)
        convertToSRGB(*picture.bitmap, picture.iccProfile, colourWarning);
    return picture.bitmap;
}

// The readers that trust their headers more than we can afford get the file only once the header is checked.
enum class Kind { PNG, WebP, OpenEXR, Other };

Kind kindOf(const fs::path& path) {
    uint8_t signature[12] = {};
    std::ifstream file(path, std::ios::binary);
    file.read(reinterpret_cast<char*>(signature), sizeof signature);
    // The count of bytes really read goes along with the buffer, so a file shorter than 12 bytes
    // is judged by what it has and not by the zeros behind it.
    const size_t n = size_t(file.gcount());
    if (YKIsPNGSignature(signature, n))
        return Kind::PNG;
    if (YKIsWebPSignature(signature, n))
        return Kind::WebP;
    return YKIsOpenEXRSignature(signature, n) ? Kind::OpenEXR : Kind::Other;
}

// Goes through the headers with a separate file handle, before OpenImageIO gets to open the file.
// False stops the read, with the reason left to the checker.
bool openEXRHeadersFit(const fs::path& path, uintmax_t fileBytes, std::string* error) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) {
        setError(error, "cannot open " + path.string());
        return false;
    }
    return YKCheckOpenEXRHeaders(file.get(), fileBytes, error);
}

std::shared_ptr<NSBitmapImageRep> readPath(const fs::path& path, std::shared_ptr<NSBitmapImageRep> reuse,
                                           std::string* error, std::string* warning, std::string* colourWarning) {
    std::error_code ec;
    // The size is asked for only if the path is a regular file, and `ec` carries the failure of
    // whichever call ran last.
    const uintmax_t fileBytes = fs::is_regular_file(path, ec) ? fs::file_size(path, ec) : 0;
    // A directory is no error to the file system and leaves ec clear, so the second test is what
    // refuses it.
    if (ec || !fs::is_regular_file(path, ec)) {
        setError(error, "no such file: " + path.string());
        return nullptr;
    }
    OIIO::ImageSpec config;
    // Asks OpenImageIO to leave colours unmultiplied by alpha, which is what the bitmap format
    // chosen in layoutFor for 8-bit pictures with alpha declares. The two have to change together.
    config.attribute("oiio:UnassociatedAlpha", 1);
    return guarded(error, [&]() -> std::shared_ptr<NSBitmapImageRep> {
        const Kind kind = kindOf(path);
        if (kind == Kind::PNG)
            return readPNG(path, fileBytes, std::move(reuse), error, colourWarning);
        if (kind == Kind::WebP)
            return readWebP(path, fileBytes, std::move(reuse), error, colourWarning);
        // An OpenEXR file that passes the header check carries on to the OpenImageIO path below,
        // unlike PNG and WebP, which are finished by their own readers.
        if (kind == Kind::OpenEXR && !openEXRHeadersFit(path, fileBytes, error))
            return nullptr;
        auto in = OIIO::ImageInput::open(path.string(), &config);
        if (!in) {
            setError(error, OIIO::geterror());
            return nullptr;
        }
        auto rep = readOpened(*in, path, fileBytes, std::move(reuse), error, warning, colourWarning);
        in->close();
        return rep;
    });
}

// Gives a lower-case format name with the common aliases merged: "photo.JPE" becomes ".JPE", then
// "JPE", "jpe" and at last "jpeg". A path without an extension gives an empty string, and an
// extension not listed is passed on as it is.
std::string formatFromExtension(const fs::path& path) {
    std::string ext = path.extension().string();
    if (!ext.empty())
        ext.erase(0, 1);
    for (char& c : ext)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (ext == "jpg" || ext == "jpe" || ext == "jpeg")
        return "jpeg";
    if (ext == "tif" || ext == "tiff")
        return "tiff";
    return ext;
}

// JPEG is the one exception: an unknown format name counts as having alpha, so writeWithImageIO
// hands it four channels if the bitmap has them.
bool formatHasAlpha(const std::string& format) {
    return format != "jpeg" && format != "jpg";
}

// Writes a black and white fax TIFF with libtiff. The tags must be set before the first scanline,
// since libtiff fixes the layout of the file when writing begins.
bool writeGroup4Tiff(const NSBitmapImageRep& rep, const fs::path& path, double dpi, std::string* error) {
    cv::Mat rgba;
    YKBitmapToRGBA8(rep, rgba, true);
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif) {
        setError(error, "cannot create " + path.string());
        return false;
    }
    const uint32_t w = uint32_t(rgba.cols), h = uint32_t(rgba.rows);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    // The strip is as high as the picture, so the whole image is coded as a single strip.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, h);
    if (dpi > 0) {
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, float(dpi));
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, float(dpi));
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    }
    // Eight pixels share a byte, rounded up: a width of 10 takes 2 bytes, and the last 6 bits stay
    // 0, which is white.
    std::vector<uint8_t> line((w + 7) / 8);
    bool ok = true;
    for (uint32_t y = 0; y < h && ok; ++y) {
        // Bits are only ever set below, so the line has to be cleared first, or black pixels of
        // the row above would show through.
        std::fill(line.begin(), line.end(), 0);
        const uint8_t* p = rgba.ptr<uint8_t>(int(y));
        for (uint32_t x = 0; x < w; ++x, p += 4) {
            // The weights add up to 100, so grey stays within 0 to 255. Pure red gives 30 × 255 /
            // 100 = 76 and prints black, while yellow gives 89 × 255 / 100 = 226 and stays white.
            // Pixel 9 of a row sets byte 1 with the mask 0x40.
            const unsigned grey = (30u * p[0] + 59u * p[1] + 11u * p[2]) / 100u;
            if (grey < 128)
                line[x / 8] |= uint8_t(0x80 >> (x % 8)); // 1 is black in a min-is-white fax image
        }
        ok = TIFFWriteScanline(tif, line.data(), y, 0) == 1;
    }
    // Reached after a failed scanline too, since the loop merely stops; the handle is released
    // either way.
    TIFFClose(tif);
    if (!ok)
        setError(error, "TIFF write failed");
    return ok;
}

// Brings the bitmap into a form the format can take, describes it in a spec and writes it. The
// pixel matrix and the spec's channel count are chosen together and must agree, because
// write_image reads the matrix by that count.
bool writeWithImageIO(const NSBitmapImageRep& rep, const fs::path& path, const std::string& format,
                      const YKPictureWriteOptions& options, std::string* error) {
    auto out = OIIO::ImageOutput::create(format);
    if (!out) {
        setError(error, "no writer for the format " + format + ": " + OIIO::geterror());
        return false;
    }
    // Floats survive in OpenEXR alone, where they are stored as half. For another format a float
    // bitmap goes through the 8-bit RGBA conversion below.
    const bool floatOut = rep.isFloat() && (format == "exr" || format == "openexr");
    cv::Mat pixels;
    int channels;
    OIIO::ImageSpec spec;
    if (floatOut) {
        cv::Mat src = YKBitmapAsMat(rep);
        pixels = src;
        channels = src.channels();
        spec = OIIO::ImageSpec(rep.pixelsWide(), rep.pixelsHigh(), channels, OIIO::TypeDesc::HALF);
        if (!rep.isPremultiplied())
            spec.attribute("oiio:UnassociatedAlpha", 1);
    } else {
        const bool grey = rep.samplesPerPixel() == 1 && !rep.isFloat();
        if (grey) {
            cv::Mat src = YKBitmapAsMat(rep);
            // 65535 / 257 is exactly 255, so the full 16-bit range maps onto the full 8-bit one;
            // 32896 becomes 128. An 8-bit grey bitmap is used without this step.
            if (src.depth() != CV_8U)
                src.convertTo(pixels, CV_8U, 1.0 / 257.0);
            else
                pixels = src;
            channels = 1;
        } else {
            cv::Mat rgba;
            YKBitmapToRGBA8(rep, rgba, false);
            const bool keepAlpha = rep.hasAlpha() && formatHasAlpha(format);
            if (keepAlpha)
                pixels = rgba, channels = 4;
            else {
                pixels.create(rgba.rows, rgba.cols, CV_8UC3);
                // Copies channels 0, 1 and 2 to the same places and leaves out channel 3, the
                // alpha.
                const int pairs[] = {0, 0, 1, 1, 2, 2};
                cv::mixChannels(&rgba, 1, &pixels, 1, pairs, 3);
                channels = 3;
            }
        }
        spec = OIIO::ImageSpec(rep.pixelsWide(), rep.pixelsHigh(), channels, OIIO::TypeDesc::UINT8);
        if (channels == 4 || channels == 2)
            spec.attribute("oiio:UnassociatedAlpha", 1);
    }
    if (channels == 4)
        spec.alpha_channel = 3;
    if (format == "tiff") {
        const std::string compression = options.compression.empty() ? "lzw" : options.compression;
        spec.attribute("compression", compression);
    }
    if (options.quality >= 0) {
        // A negative quality means that none was asked for. The fraction becomes a percentage kept
        // within 1 to 100: 0.85 gives 85, 0 gives 1 and 1.5 gives 100.
        const int q = std::clamp(int(std::lround(options.quality * 100)), 1, 100);
        spec.attribute("CompressionQuality", q);
        spec.attribute("compression", format + ":" + std::to_string(q));
    }
    if (options.sRGB) {
        const std::vector<uint8_t>& profile = YKSRGBICCProfile();
        // The profile is stored as one value of an array type as long as the profile, a form that
        // iccProfileOf reads back.
        spec.attribute("ICCProfile", OIIO::TypeDesc(OIIO::TypeDesc::UINT8, int(profile.size())), profile.data());
    }
    if (options.dpi > 0) {
        spec.attribute("XResolution", float(options.dpi));
        spec.attribute("YResolution", float(options.dpi));
        spec.attribute("ResolutionUnit", "inch");
    }
    if (!out->open(path.string(), spec)) {
        setError(error, out->geterror());
        return false;
    }
    // This names the type of the buffer in memory, not that of the file; OpenImageIO converts
    // floats to the half type given in the spec. The row stride comes from the matrix, whose rows
    // may be padded.
    const auto type = pixels.depth() == CV_32F ? OIIO::TypeDesc::FLOAT : OIIO::TypeDesc::UINT8;
    const bool ok =
        out->write_image(type, pixels.data, OIIO::stride_t(pixels.elemSize()), OIIO::stride_t(pixels.step[0]));
    if (!ok)
        setError(error, out->geterror());
    // close stands on the left so that it runs even after a failed write. Its own failure turns
    // the result false as well, since the last data may be written out at that point.
    return out->close() && ok;
}

} // namespace

std::shared_ptr<NSBitmapImageRep> YKReadPictureFile(const fs::path& path, std::string* error,
                                                    std::string* colourWarning) {
    return readPath(path, nullptr, error, nullptr, colourWarning);
}

// The variant for callers that decode one picture after another: `reuse` is overwritten when its
// layout fits and readOpened finds no further owner. Otherwise the result is a new bitmap, so the
// returned pointer is the one to use. Both kinds of warning are dropped.
std::shared_ptr<NSBitmapImageRep> YKReadPictureFile(const fs::path& path, std::shared_ptr<NSBitmapImageRep> reuse,
                                                    std::string* error) {
    return readPath(path, std::move(reuse), error, nullptr, nullptr);
}

std::shared_ptr<NSBitmapImageRep> YKReadPictureFileReduced(const fs::path& path, const YKPictureFit& fit, bool* reduced,
                                                           std::string* error, std::string* colourWarning) {
    *reduced = false;
    // `reduced` must not be null: it is cleared before the first test. The early returns leave
    // *error as it was, so null without a reason can mean that the file is no PNG or could not be
    // opened.
    std::error_code ec;
    if (!fs::is_regular_file(path, ec) || kindOf(path) != Kind::PNG)
        return nullptr;
    const uintmax_t fileBytes = fs::file_size(path, ec);
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (ec || !file)
        return nullptr;
    return guarded(error, [&] { return readPNGReduced(file.get(), fileBytes, fit, reduced, error, colourWarning); });
}

std::shared_ptr<NSBitmapImageRep> YKReadPictureDataReduced(const std::vector<uint8_t>& data, const YKPictureFit& fit,
                                                           bool* reduced, std::string* error,
                                                           std::string* colourWarning) {
    *reduced = false;
    if (!YKIsPNGSignature(data.data(), data.size()))
        return nullptr;
    // The stream reads straight from the vector without copying, so `data` must stay unchanged
    // until this function returns. The const_cast is acceptable because the stream is opened for
    // reading.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(fmemopen(const_cast<uint8_t*>(data.data()), data.size(), "rb"),
                                                         &std::fclose);
    if (!file)
        return nullptr;
    return guarded(error, [&] { return readPNGReduced(file.get(), data.size(), fit, reduced, error, colourWarning); });
}

// Recognises formats by their leading bytes alone. Each length test stands before its comparison,
// so `bytes` is not read past `count`, and a count of 0 gives none.
YKUnreadPictureKind YKUnreadPictureKindOf(const uint8_t* bytes, size_t count) {
    static constexpr uint8_t jxlBox[12] = {0, 0, 0, 0x0C, 'J', 'X', 'L', ' ', 0x0D, 0x0A, 0x87, 0x0A};
    if (count >= 4 && std::memcmp(bytes, "8BPS", 4) == 0)
        return YKUnreadPictureKind::photoshop;
    if ((count >= 2 && bytes[0] == 0xFF && bytes[1] == 0x0A) ||
        (count >= sizeof jxlBox && std::memcmp(bytes, jxlBox, sizeof jxlBox) == 0))
        return YKUnreadPictureKind::jpegXL;
    return YKUnreadPictureKind::none;
}

YKUnreadPictureKind YKUnreadPictureKindOfFile(const fs::path& path) {
    // Twelve bytes are enough for the longest signature compared, jxlBox. For a file that cannot
    // be read gcount is 0, and the answer is none.
    uint8_t signature[12] = {};
    std::ifstream file(path, std::ios::binary);
    file.read(reinterpret_cast<char*>(signature), sizeof signature);
    return YKUnreadPictureKindOf(signature, size_t(file.gcount()));
}

// Puts the data into a temporary file and sends it through readPath, so that it gets the same
// checks and conversions as a file on disk. The file is removed whether or not the read succeeds.
std::shared_ptr<NSBitmapImageRep> YKReadPictureData(const std::vector<uint8_t>& data, std::string_view typeHint,
                                                    std::string* error, std::string* warning,
                                                    std::string* colourWarning) {
    if (data.empty()) {
        setError(error, "no data");
        return nullptr;
    }
    // The readers pick their format by name first and by content second: a hinted name helps both.
    fs::path tmp = YKTemporaryFileBeside(fs::temp_directory_path() / "velora-picture");
    if (tmp.empty()) {
        setError(error, "cannot create a temporary file");
        return nullptr;
    }
    fs::path named = tmp;
    // A hint of "tiff" ends the name in ".tiff". The hint is given without its dot, and an empty
    // one becomes "img".
    named += "." + std::string(typeHint.empty() ? "img" : typeHint);
    std::error_code ec;
    fs::rename(tmp, named, ec);
    std::shared_ptr<NSBitmapImageRep> rep;
    {
        // The inner block closes the stream, and so flushes it, before readPath opens the file by
        // name; without it the end of the data could be missing.
        std::ofstream f(named, std::ios::binary);
        f.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    }
    rep = readPath(named, nullptr, error, warning, colourWarning);
    fs::remove(named, ec);
    // After a successful rename there is nothing left under this name and the call does nothing.
    // If the rename failed, this removes the file first created.
    fs::remove(tmp, ec);
    return rep;
}

// Returns a function that writes the bitmap to the path it is given later. `rep` and `options` are
// captured by reference and must outlive that function; the format is copied. It is settled here,
// from the final path, because the temporary name need not carry a telling extension.
YKFileWriter YKPictureFileWriter(const NSBitmapImageRep& rep, const fs::path& path,
                                 const YKPictureWriteOptions& options) {
    std::string format = options.format.empty() ? formatFromExtension(path) : options.format;
    if (format == "jpg")
        format = "jpeg";
    if (format == "tif")
        format = "tiff";
    return [&rep, &options, format](const fs::path& temporary, std::string* writeError) {
        // Repeated here because YKEncodePicture runs the writer directly, without the check in
        // YKWritePictureFile.
        if (rep.pixelsWide() == 0 || rep.pixelsHigh() == 0) {
            setError(writeError, "empty picture");
            return false;
        }
        try {
            return format == "tiff" && options.compression == "ccittfax4"
                       ? writeGroup4Tiff(rep, temporary, options.dpi, writeError)
                       : writeWithImageIO(rep, temporary, format, options, writeError);
        } catch (const std::exception& e) {
            setError(writeError, e.what());
            return false;
        }
    };
}

bool YKWritePictureFile(const NSBitmapImageRep& rep, const fs::path& path, const YKPictureWriteOptions& options,
                        std::string* error) {
    if (rep.pixelsWide() == 0 || rep.pixelsHigh() == 0) {
        setError(error, "empty picture");
        return false;
    }
    // Written beside the target and renamed over it once complete: never a partial file under the path.
    return YKReplaceFile(path, YKPictureFileWriter(rep, path, options), error);
}

// Encodes by writing a temporary file and reading it back; an empty vector means failure.
// options.format should name the format, since the sole path at hand is the temporary one, which
// says nothing of what the caller wants.
std::vector<uint8_t> YKEncodePicture(const NSBitmapImageRep& rep, const YKPictureWriteOptions& options,
                                     std::string* error) {
    const fs::path tmp = YKTemporaryFileBeside(fs::temp_directory_path() / "velora-encode");
    if (tmp.empty()) {
        setError(error, "cannot create a temporary file");
        return {};
    }
    std::vector<uint8_t> bytes;
    // The temporary file is the picture's only copy: written in place, not staged and renamed again.
    if (YKPictureFileWriter(rep, tmp, options)(tmp, error)) {
        std::ifstream f(tmp, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    std::error_code ec;
    // Removed after a failed write as well. The stream that read it was closed at the end of the
    // block above.
    fs::remove(tmp, ec);
    return bytes;
}
