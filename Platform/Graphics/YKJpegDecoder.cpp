#include "YKJpegDecoder.h"

#include "NSException.h"
#include "YKBitmapPixels.h"
#include "YKDecodedSizeLimit.h"
#include "YKEmbeddedColorProfile.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>

namespace fs = std::filesystem;

namespace {

// A progressive file can hold any number of scans, each a pass over the whole picture: past this many it is
// damaged or hostile, and decoding it would take minutes.
constexpr int kMaxScans = 500;
constexpr uint32_t kAlphaFirstLayout = NSAlphaFirstBitmapFormat | NSAlphaNonpremultipliedBitmapFormat;

void setError(std::string* error, const std::string& text) {
    if (error)
        *error = text;
}

struct ErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    char patched[JMSG_LENGTH_MAX]; // the first warning that means pixels were made up; empty when none
};

void failJump(j_common_ptr cinfo) {
    auto* manager = reinterpret_cast<ErrorManager*>(cinfo->err);
    manager->pub.format_message(cinfo, manager->message);
    std::longjmp(manager->jump, 1);
}

// Whether a warning means the decoder had to make up pixels: the data ended early or could not be decoded, and
// what is missing is filled in. Other warnings (stray bytes between markers, unknown versions) lose nothing.
bool meansPatchedPixels(j_common_ptr cinfo, int code) {
    switch (code) {
    case JWRN_ARITH_BAD_CODE:
    case JWRN_BOGUS_PROGRESSION:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
        return true;
    case JWRN_JPEG_EOF:
        // A sequential file that lost only its end marker has every pixel (data cut shorter also hits a marker
        // inside a scan); a progressive one may have lost whole scans.
        return cinfo->is_decompressor && reinterpret_cast<j_decompress_ptr>(cinfo)->progressive_mode;
    default:
        return false;
    }
}

// Damaged data gives warnings; the decoder goes on (filling what is missing), as picture viewers do, and the
// first warning that says so is kept for the caller to pass on.
void noteMessage(j_common_ptr cinfo, int level) {
    auto* manager = reinterpret_cast<ErrorManager*>(cinfo->err);
    if (level < 0 && manager->patched[0] == 0 && meansPatchedPixels(cinfo, manager->pub.msg_code))
        manager->pub.format_message(cinfo, manager->patched);
}

void limitScans(j_common_ptr cinfo) {
    auto* decompress = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (decompress->is_decompressor && decompress->input_scan_number > kMaxScans) {
        auto* manager = reinterpret_cast<ErrorManager*>(cinfo->err);
        std::snprintf(manager->message, sizeof manager->message, "more than %d scans", kMaxScans);
        std::longjmp(manager->jump, 1);
    }
}

uint32_t readNumber(const uint8_t* p, int bytes, bool bigEndian) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= uint32_t(p[bigEndian ? i : bytes - 1 - i]) << (8 * (bytes - 1 - i));
    return v;
}

// The orientation tag (0x0112) of the first image directory of an EXIF block; 1 when there is none.
int exifOrientation(const uint8_t* data, size_t size) {
    if (size < 14 || std::memcmp(data, "Exif\0\0", 6) != 0)
        return 1;
    const uint8_t* tiff = data + 6;
    const size_t length = size - 6;
    const bool big = tiff[0] == 'M' && tiff[1] == 'M';
    if (!big && !(tiff[0] == 'I' && tiff[1] == 'I'))
        return 1;
    const uint32_t directory = readNumber(tiff + 4, 4, big);
    if (directory > length || length - directory < 2)
        return 1;
    const uint32_t entries = readNumber(tiff + directory, 2, big);
    for (uint32_t i = 0; i < entries; ++i) {
        const size_t at = directory + 2 + size_t(i) * 12;
        if (at + 12 > length)
            break;
        if (readNumber(tiff + at, 2, big) == 0x0112 && readNumber(tiff + at + 2, 2, big) == 3) {
            const int value = int(readNumber(tiff + at + 8, 2, big));
            return value >= 1 && value <= 8 ? value : 1;
        }
    }
    return 1;
}

// The smallest scale of 1/8, 1/4, 1/2 or 1 whose longer side still reaches the wanted size. libjpeg-turbo has
// vector code for these; the other eighths run its plain C transforms and decode slower than the full size.
unsigned scaleNumerator(unsigned width, unsigned height, unsigned maxSize) {
    if (maxSize == 0)
        return 8;
    const unsigned longer = std::max(width, height);
    const unsigned wanted = std::min(maxSize, longer);
    for (unsigned n = 1; n < 8; n *= 2)
        if ((uint64_t(longer) * n + 7) / 8 >= wanted)
            return n;
    return 8;
}

// The smallest scale of 1/8, 1/4, 1/2 or 1 whose picture still covers width x height (before the orientation),
// so resizing to it only reduces.
unsigned scaleNumeratorCovering(unsigned fullWidth, unsigned fullHeight, unsigned width, unsigned height) {
    for (unsigned n = 1; n < 8; n *= 2)
        if ((uint64_t(fullWidth) * n + 7) / 8 >= width && (uint64_t(fullHeight) * n + 7) / 8 >= height)
            return n;
    return 8;
}

// out = upper + (lower − upper) × weight / 256, rounded, byte by byte: in 16-bit lanes (255 × 256 + 128 still
// fits), which the compiler turns into vector code of the widest kind the processor has.
__attribute__((target_clones("avx2", "default"))) void blendRows(const uint8_t* upper,
                                                                             const uint8_t* lower, uint16_t weight,
                                                                             uint8_t* out, size_t count) {
    const uint16_t upperWeight = uint16_t(256 - weight);
    for (size_t i = 0; i < count; ++i)
        out[i] = uint8_t(uint16_t(uint16_t(upper[i] * upperWeight) + uint16_t(lower[i] * weight) + 128) >> 8);
}

// Resizes the decoder's rows to the bitmap's size while they arrive, so the picture at the decoder's size is
// never held whole: each band the decoder gives is blended between rows where it is still in the cache, and
// blocks of blended rows are resized along the rows by OpenCV's bilinear resize. Positions are those of a
// bilinear resize of the whole picture (pixel centres mapped onto pixel centres, edges repeated), so the result
// is the same to a level or so.
class BandResizer {
public:
    static constexpr unsigned kBandRows = 16; // rows asked of the decoder at a time
    static constexpr int kBlockRows = 64;     // blended rows resized at a time

    BandResizer(int sourceWidth, int sourceHeight, NSBitmapImageRep& target)
        : sourceWidth_(sourceWidth), sourceHeight_(sourceHeight), target_(target),
          sourceRowBytes_(size_t(sourceWidth) * 4), rows_((kBandRows + 1) * sourceRowBytes_),
          block_(kBlockRows, sourceWidth, CV_8UC4), scale_(double(sourceHeight) / target.pixelsHigh()) {}

    // Where the decoder writes row i of the next band.
    uint8_t* bandRow(unsigned i) { return rows_.data() + (1 + i) * sourceRowBytes_; }

    // Rows first … first + count − 1 are in the band: blend every target row they complete, then keep the last
    // one, which the next target row may still need.
    void bandDecoded(int first, int count) {
        const int end = first + count;
        for (; nextRow_ < target_.pixelsHigh(); ++nextRow_) {
            const Taps taps = tapsFor(nextRow_);
            if (taps.lower >= end)
                break;
            if (blockFilled_ == 0)
                blockFirst_ = nextRow_;
            blend(rowOf(taps.upper, first), rowOf(taps.lower, first), taps.lowerWeight,
                  block_.ptr<uint8_t>(blockFilled_));
            if (++blockFilled_ == kBlockRows)
                flush();
        }
        std::memcpy(rows_.data(), bandRow(unsigned(count - 1)), sourceRowBytes_);
    }

    // The blended rows not yet resized (at the end of the picture, or of what the file held).
    void flush() {
        if (blockFilled_ == 0)
            return;
        cv::Mat target(blockFilled_, target_.pixelsWide(), CV_8UC4, target_.rowAt(blockFirst_), target_.bytesPerRow());
        const cv::Mat block = block_.rowRange(0, blockFilled_);
        if (target_.pixelsWide() == sourceWidth_)
            block.copyTo(target);
        else
            cv::resize(block, target, target.size(), 0, 0, cv::INTER_LINEAR);
        blockFilled_ = 0;
    }

private:
    struct Taps {
        int upper, lower;
        unsigned lowerWeight; // of 256
    };
    Taps tapsFor(int targetRow) const {
        const double y = (targetRow + 0.5) * scale_ - 0.5;
        int upper = int(std::floor(y));
        double fraction = y - upper;
        if (upper < 0)
            upper = 0, fraction = 0;
        if (upper >= sourceHeight_ - 1)
            upper = sourceHeight_ - 1, fraction = 0;
        const unsigned weight = unsigned(std::lround(fraction * 256));
        return {upper, weight == 0 ? upper : upper + 1, weight};
    }
    const uint8_t* rowOf(int sourceRow, int first) {
        return sourceRow < first ? rows_.data() : bandRow(unsigned(sourceRow - first));
    }
    void blend(const uint8_t* upper, const uint8_t* lower, unsigned lowerWeight, uint8_t* out) const {
        if (lowerWeight == 0)
            std::memcpy(out, upper, sourceRowBytes_);
        else
            blendRows(upper, lower, uint16_t(lowerWeight), out, sourceRowBytes_);
    }

    int sourceWidth_, sourceHeight_;
    NSBitmapImageRep& target_;
    size_t sourceRowBytes_;
    std::vector<uint8_t> rows_; // the last row of the previous band, then the band
    cv::Mat block_;
    double scale_;
    int nextRow_ = 0, blockFirst_ = 0, blockFilled_ = 0;
};

// Turns a bitmap upright for an EXIF orientation: 5 to 8 swap the axes, then a flip finishes the turn.
std::shared_ptr<NSBitmapImageRep> turnedUpright(const std::shared_ptr<NSBitmapImageRep>& rep, int orientation) {
    if (orientation <= 1)
        return rep;
    static constexpr int kFlipAfter[9] = {2, 2, 1, -1, 0, 2, 1, -1, 0}; // 2: no flip; else cv::flip's code
    const bool swapAxes = orientation >= 5;
    auto turned = NSBitmapImageRep::alphaFirstBitmap(swapAxes ? rep->pixelsHigh() : rep->pixelsWide(),
                                                     swapAxes ? rep->pixelsWide() : rep->pixelsHigh());
    cv::Mat out = YKBitmapAsMat(*turned);
    if (swapAxes)
        cv::transpose(YKBitmapAsMat(*rep), out);
    else
        YKBitmapAsMat(*rep).copyTo(out);
    if (kFlipAfter[orientation] != 2)
        cv::flip(out, out, kFlipAfter[orientation]);
    return turned;
}

// Everything a decode owns that has a destructor lives here, outside the function that holds the jump target,
// so a jump out of libjpeg skips no destructor.
struct Session {
    jpeg_decompress_struct cinfo;
    ErrorManager errors;
    jpeg_progress_mgr progress;
    bool created = false;
    std::shared_ptr<NSBitmapImageRep> rep;
    std::vector<uint8_t> cmykRow;
    std::string failure;
    int orientation = 1;
    unsigned fullWidth = 0, fullHeight = 0;
    YKJpegFit fit; // the wanted size for the upright full size, or none
    int fitWidth = 0, fitHeight = 0; // that size before the orientation is applied
    std::unique_ptr<BandResizer> resizer;
    JOCTET* iccProfile = nullptr; // the embedded profile as libjpeg put it together (malloc'ed), or none
    unsigned int iccProfileLength = 0;
    std::unique_ptr<YKEmbeddedColorProfile> profile; // its conversion to sRGB, when it has one
    std::string colourWarning;

    ~Session() {
        if (created)
            jpeg_destroy_decompress(&cinfo);
        std::free(iccProfile);
    }
};

// Whether the file holds pieces of an ICC profile (APP2 markers named "ICC_PROFILE").
bool hasProfileMarkers(const jpeg_decompress_struct& cinfo) {
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next)
        if (m->marker == JPEG_APP0 + 2 && m->data_length >= 12 && std::memcmp(m->data, "ICC_PROFILE", 12) == 0)
            return true;
    return false;
}

// The conversion of the picture's colours from its embedded profile to sRGB. Kept out of line: the function
// holding libjpeg's jump target builds no C++ objects of its own.
__attribute__((noinline)) void prepareProfile(Session& s, bool pieced) {
    if (!pieced) {
        if (hasProfileMarkers(s.cinfo))
            s.colourWarning = YKUnusableProfileWarning("its pieces in the file do not fit together");
        return;
    }
    YKPictureColorModel model = YKPictureColorModel::rgb;
    if (s.cinfo.jpeg_color_space == JCS_GRAYSCALE)
        model = YKPictureColorModel::grey;
    else if (s.cinfo.jpeg_color_space == JCS_CMYK || s.cinfo.jpeg_color_space == JCS_YCCK)
        model = YKPictureColorModel::cmyk;
    s.profile = YKEmbeddedColorProfile::conversionToSRGB(s.iccProfile, s.iccProfileLength, model,
                                                         YKProfilePixels::argb, &s.colourWarning);
}

void cmykToAlphaFirst(const uint8_t* cmyk, uint8_t* argb, unsigned width, bool inverted) {
    for (unsigned x = 0; x < width; ++x, cmyk += 4, argb += 4) {
        // Adobe's files store the inks inverted: a byte of 255 means no ink.
        const unsigned c = inverted ? cmyk[0] : 255 - cmyk[0], m = inverted ? cmyk[1] : 255 - cmyk[1];
        const unsigned y = inverted ? cmyk[2] : 255 - cmyk[2], k = inverted ? cmyk[3] : 255 - cmyk[3];
        argb[0] = 255;
        argb[1] = uint8_t(c * k / 255);
        argb[2] = uint8_t(m * k / 255);
        argb[3] = uint8_t(y * k / 255);
    }
}

// Huffman coding spends at least one bit on every block of every component (its DC difference), so a file
// shorter than that cannot hold the picture it claims: it is refused rather than decoded into megapixels of
// filler. Kept out of line: the function holding libjpeg's jump target builds no strings of its own.
__attribute__((noinline)) bool codedDataCanHoldTheClaim(const jpeg_decompress_struct& cinfo, size_t size,
                                                        std::string* failure) {
    if (cinfo.arith_code)
        return true;
    uint64_t blocks = 0;
    for (int c = 0; c < cinfo.num_components; ++c)
        blocks += uint64_t(cinfo.comp_info[c].width_in_blocks) * cinfo.comp_info[c].height_in_blocks;
    if (uint64_t(size) >= blocks / 8)
        return true;
    *failure = "file of " + std::to_string(size) + " bytes too short for a picture of " +
               std::to_string(cinfo.image_width) + " x " + std::to_string(cinfo.image_height) + " pixels";
    return false;
}

// Returns false with s.failure set when libjpeg gives up or the picture is refused.
bool decode(Session& s, const uint8_t* data, size_t size, unsigned maxSize) {
    jpeg_decompress_struct& cinfo = s.cinfo;
    cinfo.err = jpeg_std_error(&s.errors.pub);
    s.errors.pub.error_exit = failJump;
    s.errors.pub.emit_message = noteMessage;
    s.errors.patched[0] = 0;
    if (setjmp(s.errors.jump)) {
        s.failure = s.errors.message;
        return false;
    }
    jpeg_create_decompress(&cinfo);
    s.created = true;
    s.progress.progress_monitor = limitScans;
    cinfo.progress = &s.progress;
    cinfo.mem->max_memory_to_use = long(std::min<uint64_t>(YKDecodedSizeLimit(), uint64_t(LONG_MAX)));
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(&cinfo, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);
    prepareProfile(s, jpeg_read_icc_profile(&cinfo, &s.iccProfile, &s.iccProfileLength));

    s.fullWidth = cinfo.image_width;
    s.fullHeight = cinfo.image_height;
    // A progressive file keeps the coefficients of the whole picture while it decodes: bound them too.
    if (!YKDecodedSizeFits(cinfo.image_width, cinfo.image_height,
                           cinfo.progressive_mode ? 2 * std::max(cinfo.num_components, 1) : 4, &s.failure))
        return false;
    if (!codedDataCanHoldTheClaim(cinfo, size, &s.failure))
        return false;
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next)
        if (m->marker == JPEG_APP0 + 1 && s.orientation == 1)
            s.orientation = exifOrientation(m->data, m->data_length);

    bool cmyk = false;
    switch (cinfo.jpeg_color_space) {
    case JCS_GRAYSCALE:
    case JCS_RGB:
    case JCS_YCbCr:
        cinfo.out_color_space = JCS_EXT_ARGB;
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        cinfo.out_color_space = JCS_CMYK;
        cmyk = true;
        break;
    default:
        s.failure = "unsupported JPEG colour space";
        return false;
    }
    if (s.fit) {
        const bool swapAxes = s.orientation >= 5;
        const double uprightWidth = swapAxes ? cinfo.image_height : cinfo.image_width;
        const double uprightHeight = swapAxes ? cinfo.image_width : cinfo.image_height;
        const CGSize wanted = s.fit({uprightWidth, uprightHeight});
        if (!(wanted.width >= 1 && wanted.height >= 1 && wanted.width <= uprightWidth &&
              wanted.height <= uprightHeight)) {
            s.failure = "the wanted size is empty or larger than the picture";
            return false;
        }
        s.fitWidth = int(swapAxes ? wanted.height : wanted.width);
        s.fitHeight = int(swapAxes ? wanted.width : wanted.height);
        cinfo.scale_num = scaleNumeratorCovering(cinfo.image_width, cinfo.image_height, unsigned(s.fitWidth),
                                                 unsigned(s.fitHeight));
    } else {
        cinfo.scale_num = scaleNumerator(cinfo.image_width, cinfo.image_height, maxSize);
    }
    cinfo.scale_denom = 8;
    jpeg_calc_output_dimensions(&cinfo);
    const int width = int(cinfo.output_width), height = int(cinfo.output_height);
    if (!YKDecodedSizeFits(width, height, 4, &s.failure))
        return false;
    const bool resizing = s.fit && (width != s.fitWidth || height != s.fitHeight);
    const int bitmapWidth = resizing ? s.fitWidth : width, bitmapHeight = resizing ? s.fitHeight : height;
    const size_t rowBytes = NSBitmapImageRep::alphaFirstBytesPerRow(bitmapWidth);
    if (!s.rep || !s.rep->hasLayout(bitmapWidth, bitmapHeight, 8, 4, kAlphaFirstLayout, rowBytes))
        s.rep = NSBitmapImageRep::alphaFirstBitmap(bitmapWidth, bitmapHeight);
    if (resizing)
        s.resizer = std::make_unique<BandResizer>(width, height, *s.rep);
    BandResizer* resizer = s.resizer.get();
    if (cmyk)
        s.cmykRow.resize(size_t(width) * 4);

    jpeg_start_decompress(&cinfo);
    while (cinfo.output_scanline < cinfo.output_height) {
        const unsigned y = cinfo.output_scanline;
        if (cmyk) {
            JSAMPROW row = s.cmykRow.data();
            if (jpeg_read_scanlines(&cinfo, &row, 1) != 1)
                break;
            uint8_t* argb = resizer ? resizer->bandRow(0) : s.rep->rowAt(int(y));
            if (s.profile)
                s.profile->convertCMYK(row, cinfo.saw_Adobe_marker, argb, size_t(width));
            else
                cmykToAlphaFirst(row, argb, unsigned(width), cinfo.saw_Adobe_marker);
            if (resizer)
                resizer->bandDecoded(int(y), 1);
            continue;
        }
        // Several rows a call: libjpeg-turbo decodes a whole block row at once.
        JSAMPROW rows[BandResizer::kBandRows];
        const unsigned count = std::min(BandResizer::kBandRows, cinfo.output_height - y);
        for (unsigned i = 0; i < count; ++i)
            rows[i] = resizer ? resizer->bandRow(i) : s.rep->rowAt(int(y + i));
        const unsigned decoded = jpeg_read_scanlines(&cinfo, rows, count);
        if (decoded == 0)
            break;
        if (resizer)
            resizer->bandDecoded(int(y), int(decoded));
    }
    jpeg_finish_decompress(&cinfo);
    if (resizer)
        resizer->flush();
    return true;
}

} // namespace

bool YKIsJpegData(const uint8_t* data, size_t size) {
    return size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

namespace {
std::shared_ptr<NSBitmapImageRep> decodeInSession(Session& s, const uint8_t* data, size_t size, unsigned maxSize,
                                                  std::string* error, CGSize* fullSize, std::string* warning,
                                                  std::string* colourWarning) {
    if (!data || !YKIsJpegData(data, size)) {
        setError(error, "not a JPEG file");
        return nullptr;
    }
    bool decoded = false;
    try {
        decoded = decode(s, data, size, maxSize);
    } catch (const std::bad_alloc&) {
        s.failure = "not enough memory to decode the picture";
    }
    if (!decoded) {
        setError(error, "damaged JPEG file: " + s.failure);
        return nullptr;
    }
    if (s.errors.patched[0] != 0)
        setError(warning, "damaged JPEG file: " + std::string(s.errors.patched) +
                              "; what could not be read is filled in with grey");
    // CMYK rows were converted as they were decoded; the others in the bitmap, which may be smaller.
    const bool cmyk = s.cinfo.jpeg_color_space == JCS_CMYK || s.cinfo.jpeg_color_space == JCS_YCCK;
    if (s.profile && !cmyk)
        for (int y = 0; y < s.rep->pixelsHigh(); ++y)
            s.profile->convert(s.rep->rowAt(y), size_t(s.rep->pixelsWide()));
    if (!s.colourWarning.empty())
        setError(colourWarning, s.colourWarning);
    if (fullSize) {
        const bool swapAxes = s.orientation >= 5;
        *fullSize = {double(swapAxes ? s.fullHeight : s.fullWidth), double(swapAxes ? s.fullWidth : s.fullHeight)};
    }
    return turnedUpright(s.rep, s.orientation);
}

// The file's bytes mapped for `decode`, which answers the picture.
template <class Decode>
std::shared_ptr<NSBitmapImageRep> withMappedFile(const fs::path& path, std::string* error, Decode&& decode) {
    // Without blocking: a pipe under a picture's name must not keep us waiting for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0) {
        if (fd >= 0)
            ::close(fd);
        setError(error, "cannot read " + path.string());
        return nullptr;
    }
    // Mapped rather than read: the decoder takes the bytes where they are.
    const size_t size = size_t(info.st_size);
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (mapped == MAP_FAILED) {
        setError(error, "cannot read " + path.string());
        return nullptr;
    }
    std::shared_ptr<NSBitmapImageRep> rep;
    try {
        rep = decode(static_cast<const uint8_t*>(mapped), size);
    } catch (...) {
        ::munmap(mapped, size);
        throw;
    }
    ::munmap(mapped, size);
    return rep;
}
} // namespace

std::shared_ptr<NSBitmapImageRep> YKDecodeJpeg(const uint8_t* data, size_t size, unsigned maxSize, std::string* error,
                                               std::shared_ptr<NSBitmapImageRep> reuse, CGSize* fullSize,
                                               std::string* colourWarning) {
    Session s;
    s.rep = std::move(reuse);
    return decodeInSession(s, data, size, maxSize, error, fullSize, nullptr, colourWarning);
}

std::shared_ptr<NSBitmapImageRep> YKReadJpegFile(const fs::path& path, unsigned maxSize, std::string* error,
                                                 std::shared_ptr<NSBitmapImageRep> reuse, CGSize* fullSize,
                                                 std::string* colourWarning) {
    return withMappedFile(path, error, [&](const uint8_t* data, size_t size) {
        return YKDecodeJpeg(data, size, maxSize, error, std::move(reuse), fullSize, colourWarning);
    });
}

std::shared_ptr<NSBitmapImageRep> YKDecodeJpegFitted(const uint8_t* data, size_t size, const YKJpegFit& fit,
                                                     std::string* error, std::string* warning,
                                                     std::string* colourWarning) {
    YK_PARAMETER_ASSERT(fit != nullptr);
    Session s;
    s.fit = fit;
    return decodeInSession(s, data, size, 0, error, nullptr, warning, colourWarning);
}

std::shared_ptr<NSBitmapImageRep> YKReadJpegFileFitted(const fs::path& path, const YKJpegFit& fit, std::string* error,
                                                       std::string* warning, std::string* colourWarning) {
    return withMappedFile(path, error, [&](const uint8_t* data, size_t size) {
        return YKDecodeJpegFitted(data, size, fit, error, warning, colourWarning);
    });
}

bool YKIsJpegFile(const fs::path& path) {
    // Only a plain file, opened without blocking: a pipe must not keep us waiting for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    uint8_t head[3] = {};
    struct stat info {};
    const ssize_t n = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) ? ::read(fd, head, sizeof head) : 0;
    ::close(fd);
    return n > 0 && YKIsJpegData(head, size_t(n));
}
