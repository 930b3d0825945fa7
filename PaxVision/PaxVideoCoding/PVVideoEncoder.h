#pragma once
#include "PVMediaTime.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

class NSDictionary;

/// Layouts of the pixel buffers the encoder takes: 8 bits a sample, four samples a pixel.
enum PVPixelFormat : uint32_t {
    PVPixelFormat32ARGB = 32,         ///< bytes A, R, G, B (the read-back of rendered frames)
    PVPixelFormat32RGBA = 0x52474241, ///< bytes R, G, B, A (the read-back of matte frames)
};

/// A view of one frame's pixels; the encoder converts them before the append returns, so the bytes need only
/// live for the duration of the call.
struct PVPixelBuffer {
    const uint8_t* baseAddress = nullptr;
    int width = 0;
    int height = 0;
    size_t bytesPerRow = 0;
    uint32_t pixelFormat = PVPixelFormat32ARGB;
};

class NSBitmapImageRep;

/// A view of a bitmap for appending: an 8-bit, four-sample alpha-first bitmap (a rendered frame) as 32ARGB, one
/// with alpha last (a matte frame) as 32RGBA. Any other layout gives pixel format 0, which appends refuse.
PVPixelBuffer PVPixelBufferWithBitmap(const NSBitmapImageRep& bitmap);

/// The size frames of `width` x `height` are coded at by `codec` (0 H.264, 1 ProRes 4444): H.264's 4:2:0 samples
/// need even sides, so an odd side is coded one pixel larger, the extra pixels repeating the edge; ProRes 4444
/// keeps the size. The movie's size is the coded size.
struct PVCodedFrameSize {
    int64_t width = 0;
    int64_t height = 0;
};
PVCodedFrameSize PVCodedFrameSizeFor(int codec, int64_t width, int64_t height);

/// Writes one QuickTime movie from a series of frames: H.264 (codec 0) or ProRes 4444 with alpha (codec 1), BT.709.
/// The movie is written under a temporary name beside the output file and takes the output name only when
/// `endEncoding` succeeds; a file already at the output path stays until then. An encoder that is destroyed
/// without a successful end leaves no file behind.
///
/// Calling order: `prepareForInputFormat` once, `beginEncoding` once, any number of appends, `endEncoding` once.
/// All calls come from one thread; the codecs' own threads and the conversion's threads work in the background.
/// Every `error` argument may be null.
class PVVideoEncoder {
public:
    PVVideoEncoder();
    ~PVVideoEncoder();
    PVVideoEncoder(const PVVideoEncoder&) = delete;
    PVVideoEncoder& operator=(const PVVideoEncoder&) = delete;

    static std::shared_ptr<PVVideoEncoder> videoEncoder();

    /// Stores the size, the codec (option "codec": 0 H.264, 1 ProRes 4444; missing means 0) and the output file.
    /// An empty URL raises NSInvalidArgumentException "fileURL == ((void *)0)"; a second prepare raises
    /// NSInternalInconsistencyException "self.outputURL != ((void *)0)". The input format is not used.
    void prepareForInputFormat(int64_t inputFormat, uint64_t width, uint64_t height,
                               const std::filesystem::path& outputURL, const std::shared_ptr<NSDictionary>& options);

    /// Opens the movie for writing. Raises without a prepare, and "Not implemented" (reason "1") for a codec
    /// other than 0 and 1. Returns false, with the reason in *error, when the movie cannot be started (no codec,
    /// a size out of range, a folder that cannot be written); the encoder then has no writer.
    bool beginEncoding(std::string* error);

    /// Whether the frame itself would be taken: its size is the movie's and its layout one the encoder converts.
    /// False, with the reason in *error, as an append refuses it. Raises without a started writer.
    bool acceptsImage(const PVPixelBuffer& image, std::string* error) const;
    /// Appends at `currentTime` and advances it by `duration` when the frame is taken.
    bool appendImage(const PVPixelBuffer& image, PVMediaTime duration, std::string* error);
    /// Appends the frame shown from `time` on. Raises without a started writer. Returns false, with the reason in
    /// *error, for a frame of another size, an unknown pixel format, a time not after the previous frame's, or a
    /// failure of the codec or of the file; `currentTime` does not move then.
    bool appendImageAtTime(const PVPixelBuffer& image, PVMediaTime time, std::string* error);

    /// Ends the movie at `currentTime` (the last frame lasts until then) and gives it its name. Raises without a
    /// started writer. Returns false, with the reason in *error, when the movie could not be finished; no file is
    /// left then, and an earlier file at the output path is kept.
    bool endEncoding(std::string* error);

    const std::filesystem::path& outputURL() const { return outputURL_; }
    /// Whether writing has started (and not failed to start).
    bool hasWriter() const { return writer_ != nullptr; }
    int64_t codec() const { return codec_; }
    int width() const { return width_; }
    int height() const { return height_; }
    PVMediaTime currentTime() const { return currentTime_; }
    void setCurrentTime(PVMediaTime time) { currentTime_ = time; }

private:
    struct Writer;
    int width_ = 0;
    int height_ = 0;
    int64_t codec_ = 0;
    std::filesystem::path outputURL_;
    PVMediaTime currentTime_{};
    std::unique_ptr<Writer> writer_;
};
