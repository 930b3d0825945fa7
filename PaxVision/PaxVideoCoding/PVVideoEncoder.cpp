#include "PVVideoEncoder.h"

#include "PVCodecThreadPriority.h"

#include "FFmpegSupport.h"
#include "NSBitmapImageRep.h"
#include "NSDictionary.h"
#include "NSException.h"
#include "NSNumber.h"
#include "YKDebug.h"
#include "YKFileReplacement.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <fstream>
#include <numeric>
#include <set>
#include <system_error>
#include <thread>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// 90 kHz holds the usual frame periods exactly (1/24, 1/25, 1/30, 1001/30000, whole milliseconds, 1/600).
constexpr int32_t kDefaultTimeScale = 90000;
// x264 and the mov muxer take sizes up to this; anything larger is a caller's mistake, not a movie.
constexpr int kMaxSide = 16384;

void setError(std::string* error, const std::string& text) {
    if (error)
        *error = text;
}

int conversionThreads() {
    return int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
}

// The movie's time scale for frames of `frameDuration`: 90 kHz when a frame lasts a whole number of its ticks, else
// the frame's own scale (24000/1001 frames a second: 24000, 1001 ticks a frame). In ticks of 90 kHz such frames
// would alternate 3753 and 3754 ticks, which players and editors read as a rate that varies.
int32_t timeScaleForFrameDuration(PVMediaTime frameDuration) {
    if (!PVMediaTimeIsValid(frameDuration) || frameDuration.value <= 0)
        return kDefaultTimeScale;
    // The frame lasts value / timescale seconds; reduced, the denominator is the scale it needs.
    const int64_t scale = frameDuration.timescale / std::gcd(frameDuration.value, int64_t(frameDuration.timescale));
    return kDefaultTimeScale % scale == 0 ? kDefaultTimeScale : int32_t(scale);
}

AVPixelFormat sourceFormat(uint32_t pixelFormat) {
    switch (pixelFormat) {
    case PVPixelFormat32ARGB:
        return AV_PIX_FMT_ARGB;
    case PVPixelFormat32RGBA:
        return AV_PIX_FMT_RGBA;
    default:
        return AV_PIX_FMT_NONE;
    }
}

// The process's file-creation mask, read without changing it (umask() would, for every thread at once).
mode_t processUmask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Umask:", 0) == 0)
            return mode_t(std::stoul(line.substr(6), nullptr, 8));
    return 022;
}

void freeNothing(void*, uint8_t*) {
}

} // namespace

struct PVVideoEncoder::Writer {
    // Set at begin: the output, its one stream and the codec chosen.
    fs::path temporaryPath;
    bool renamed = false;
    AVFormatContext* format = nullptr;
    AVStream* stream = nullptr;
    const AVCodec* encoder = nullptr;
    AVPixelFormat encodedFormat = AV_PIX_FMT_NONE;
    int width = 0, height = 0;           // the frames' size
    int codedWidth = 0, codedHeight = 0; // rounded up to even sizes for 4:2:0

    // Opened with the first frame, so the frame rate hint can come from its duration.
    AVCodecContext* codec = nullptr;
    SwsContext* conversion = nullptr;
    AVPixelFormat conversionSource = AV_PIX_FMT_NONE;
    std::vector<AVFrame*> framePool;
    AVPacket* packet = nullptr;

    // Packets wait here until the frame after theirs (or the end) tells how long they last.
    std::deque<AVPacket*> pending;
    std::set<int64_t> framePts;
    int64_t lastPts = AV_NOPTS_VALUE;
    int64_t endPts = AV_NOPTS_VALUE;
    std::string failure; // once set, the movie cannot be finished

    ~Writer() {
        for (AVPacket* p : pending)
            av_packet_free(&p);
        av_packet_free(&packet);
        for (AVFrame*& f : framePool)
            av_frame_free(&f);
        sws_freeContext(conversion);
        avcodec_free_context(&codec);
        if (format) {
            if (format->pb)
                avio_closep(&format->pb);
            avformat_free_context(format);
        }
        if (!renamed && !temporaryPath.empty()) {
            std::error_code ec;
            fs::remove(temporaryPath, ec);
        }
    }

    bool fail(const std::string& text, std::string* error) {
        if (failure.empty())
            failure = text;
        setError(error, failure);
        return false;
    }

    bool openCodec(PVMediaTime frameDurationHint, std::string* error) {
        codec = avcodec_alloc_context3(encoder);
        if (!codec)
            return fail("Could not allocate the encoder", error);
        codec->width = codedWidth;
        codec->height = codedHeight;
        codec->pix_fmt = encodedFormat;
        // The frames' times are counted in the codec's time base from here on.
        codec->time_base = AVRational{1, timeScaleForFrameDuration(frameDurationHint)};
        if (PVMediaTimeIsValid(frameDurationHint) && frameDurationHint.value > 0)
            av_reduce(&codec->framerate.num, &codec->framerate.den, frameDurationHint.timescale,
                      frameDurationHint.value, INT32_MAX);
        codec->color_primaries = AVCOL_PRI_BT709;
        codec->color_trc = AVCOL_TRC_BT709;
        codec->colorspace = AVCOL_SPC_BT709;
        codec->color_range = AVCOL_RANGE_MPEG;
        // The codec's own threads encode while the caller renders the next frame.
        codec->thread_count = 0;
        codec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
        if (format->oformat->flags & AVFMT_GLOBALHEADER)
            codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        AVDictionary* options = nullptr;
        if (encodedFormat == AV_PIX_FMT_YUVA444P10LE)
            av_dict_set(&options, "profile", "4444", 0);
        // The codec starts its frame threads as it opens: opened from a thread of lower priority, they inherit it.
        int opened = 0;
        PVRunCreatingLowerPriorityThreads(PVCodecThreadNiceIncrement,
                                          [&] { opened = avcodec_open2(codec, encoder, &options); });
        av_dict_free(&options);
        if (opened < 0)
            return fail("Could not open the " + std::string(encoder->name) + " encoder: " + FFErrorText(opened), error);

        if (const int r = avcodec_parameters_from_context(stream->codecpar, codec); r < 0)
            return fail("Could not set up the movie's track: " + FFErrorText(r), error);
        stream->time_base = codec->time_base;
        if (codec->framerate.num > 0)
            stream->avg_frame_rate = codec->framerate;
        // The movie's header goes before its frames, so that a player can begin before the whole file is there
        // (the muxer moves it there when the movie ends).
        AVDictionary* muxerOptions = nullptr;
        av_dict_set(&muxerOptions, "movflags", "+faststart", 0);
        const int written = avformat_write_header(format, &muxerOptions);
        av_dict_free(&muxerOptions);
        if (written < 0)
            return fail("Could not write the movie header: " + FFErrorText(written), error);
        packet = av_packet_alloc();
        if (!packet)
            return fail("Could not allocate a packet", error);
        return true;
    }

    // A frame of the encoded layout whose buffers the codec no longer holds; frames are reused so that no frame
    // touches fresh memory once the pool has grown to the codec's depth.
    AVFrame* writableFrame() {
        for (AVFrame* f : framePool)
            if (av_frame_is_writable(f))
                return f;
        AVFrame* f = av_frame_alloc();
        if (!f)
            return nullptr;
        f->format = encodedFormat;
        f->width = codedWidth;
        f->height = codedHeight;
        if (av_frame_get_buffer(f, 0) < 0) {
            av_frame_free(&f);
            return nullptr;
        }
        framePool.push_back(f);
        return f;
    }

    bool prepareConversion(AVPixelFormat source, std::string* error) {
        if (conversion && conversionSource == source)
            return true;
        sws_freeContext(conversion);
        conversion = sws_alloc_context();
        if (!conversion)
            return fail("Could not allocate the pixel conversion", error);
        av_opt_set_int(conversion, "srcw", codedWidth, 0);
        av_opt_set_int(conversion, "srch", codedHeight, 0);
        av_opt_set_int(conversion, "src_format", source, 0);
        av_opt_set_int(conversion, "dstw", codedWidth, 0);
        av_opt_set_int(conversion, "dsth", codedHeight, 0);
        av_opt_set_int(conversion, "dst_format", encodedFormat, 0);
        av_opt_set_int(conversion, "sws_flags", SWS_BILINEAR, 0);
        av_opt_set_int(conversion, "threads", conversionThreads(), 0);
        if (const int r = sws_init_context(conversion, nullptr, nullptr); r < 0) {
            sws_freeContext(conversion);
            conversion = nullptr;
            return fail("Could not set up the pixel conversion: " + FFErrorText(r), error);
        }
        // Full-range RGB in, studio-range BT.709 out (swscale would otherwise use BT.601).
        const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
        sws_setColorspaceDetails(conversion, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
        conversionSource = source;
        return true;
    }

    // The conversion's vector code reads a row in whole registers: a row of fewer than this many bytes is read
    // past its end, and past the end of the caller's buffer on the last row.
    static constexpr size_t kConversionReadBytes = 64;

    // A frame copied into one of the coded size with room after its last row. An odd-sized frame gets an
    // even-sized copy, its last column and row repeated: 4:2:0 chroma of an odd edge would otherwise be made from
    // pixels that do not exist. A frame of narrow rows gets room for the conversion's reads. Kept between frames.
    std::vector<uint8_t> paddedSource;

    PVPixelBuffer padded(const PVPixelBuffer& image) {
        const size_t rowBytes = size_t(codedWidth) * 4;
        paddedSource.resize(rowBytes * size_t(codedHeight) + kConversionReadBytes);
        for (int y = 0; y < codedHeight; ++y) {
            const uint8_t* from = image.baseAddress + size_t(std::min(y, height - 1)) * image.bytesPerRow;
            uint8_t* to = paddedSource.data() + size_t(y) * rowBytes;
            std::memcpy(to, from, size_t(width) * 4);
            if (codedWidth > width)
                std::memcpy(to + size_t(width) * 4, to + size_t(width - 1) * 4, 4);
        }
        return {paddedSource.data(), codedWidth, codedHeight, rowBytes, image.pixelFormat};
    }

    bool convert(const PVPixelBuffer& frameImage, AVFrame* destination, std::string* error) {
        const bool needsPadding =
            codedWidth != width || codedHeight != height || size_t(width) * 4 < kConversionReadBytes;
        const PVPixelBuffer image = needsPadding ? padded(frameImage) : frameImage;
        AVFrame* source = av_frame_alloc();
        if (!source)
            return fail("Could not allocate a frame", error);
        source->format = conversionSource;
        source->width = image.width;
        source->height = image.height;
        source->data[0] = const_cast<uint8_t*>(image.baseAddress);
        source->linesize[0] = int(image.bytesPerRow);
        // The conversion references its input; wrap the caller's bytes without taking them over.
        source->buf[0] = av_buffer_create(source->data[0], image.bytesPerRow * size_t(image.height), freeNothing,
                                          nullptr, AV_BUFFER_FLAG_READONLY);
        const int r = source->buf[0] ? sws_scale_frame(conversion, destination, source) : AVERROR(ENOMEM);
        av_frame_free(&source);
        if (r < 0)
            return fail("Could not convert the frame: " + FFErrorText(r), error);
        return true;
    }

    // Moves every packet the codec has ready into the pending queue.
    bool drainCodec(std::string* error) {
        for (;;) {
            const int r = avcodec_receive_packet(codec, packet);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return true;
            if (r < 0)
                return fail("The encoder failed: " + FFErrorText(r), error);
            AVPacket* p = av_packet_alloc();
            if (!p)
                return fail("Could not allocate a packet", error);
            av_packet_move_ref(p, packet);
            pending.push_back(p);
        }
    }

    // How long the frame shown from `pts` lasts: until the next frame's time or the end; unknown (-1) before then.
    int64_t durationOf(int64_t pts) const {
        const auto next = framePts.upper_bound(pts);
        if (next != framePts.end())
            return *next - pts;
        if (endPts == AV_NOPTS_VALUE)
            return -1;
        if (endPts > pts)
            return endPts - pts;
        // Ended at or before the last frame's time: the last frame keeps the period of the one before it.
        const auto here = framePts.find(pts);
        return here != framePts.begin() && here != framePts.end() ? pts - *std::prev(here) : 1;
    }

    bool writeReadyPackets(std::string* error) {
        while (!pending.empty()) {
            AVPacket* p = pending.front();
            const int64_t duration = durationOf(p->pts);
            if (duration < 0)
                return true;
            pending.pop_front();
            p->duration = duration;
            p->stream_index = stream->index;
            av_packet_rescale_ts(p, codec->time_base, stream->time_base);
            const int r = av_interleaved_write_frame(format, p);
            av_packet_free(&p);
            if (r < 0)
                return fail("Could not write to the movie file: " + FFErrorText(r), error);
        }
        return true;
    }
};

PVCodedFrameSize PVCodedFrameSizeFor(int codec, int64_t width, int64_t height) {
    if (codec == 1)
        return {width, height};
    return {width + (width & 1), height + (height & 1)};
}

PVPixelBuffer PVPixelBufferWithBitmap(const NSBitmapImageRep& bitmap) {
    const bool fourBytes = !bitmap.isFloat() && bitmap.bitsPerSample() == 8 && bitmap.samplesPerPixel() == 4 &&
                           bitmap.bitsPerPixel() == 32;
    const uint32_t format = !fourBytes ? 0u : bitmap.isAlphaFirst() ? uint32_t(PVPixelFormat32ARGB)
                                                                     : uint32_t(PVPixelFormat32RGBA);
    return {bitmap.bitmapData(), bitmap.pixelsWide(), bitmap.pixelsHigh(), bitmap.bytesPerRow(), format};
}

PVVideoEncoder::PVVideoEncoder() = default;
PVVideoEncoder::~PVVideoEncoder() = default;

std::shared_ptr<PVVideoEncoder> PVVideoEncoder::videoEncoder() {
    return std::make_shared<PVVideoEncoder>();
}

void PVVideoEncoder::prepareForInputFormat(int64_t, uint64_t width, uint64_t height, const fs::path& outputURL,
                                           const std::shared_ptr<NSDictionary>& options) {
    if (outputURL.empty())
        NSException::raise(NSInvalidArgumentException, "fileURL == ((void *)0)");
    if (!outputURL_.empty())
        NSException::raise(NSInternalInconsistencyException, "self.outputURL != ((void *)0)");
    width_ = int32_t(width);
    height_ = int32_t(height);
    const auto codec = options ? options->objectOfClassForKey<NSNumber>("codec") : nullptr;
    codec_ = codec ? codec->longLongValue() : 0;
    outputURL_ = outputURL;
}

bool PVVideoEncoder::beginEncoding(std::string* error) {
    if (outputURL_.empty())
        NSException::raise(NSInternalInconsistencyException, "self.outputURL == ((void *)0)");
    if (writer_)
        NSException::raise(NSInternalInconsistencyException, "self.writer != ((void *)0)");
    if (codec_ != 0 && codec_ != 1)
        NSException::raise("Not implemented", "1");
    FFQuietLogging();

    auto writer = std::make_unique<Writer>();
    const char* encoderName = codec_ == 1 ? "prores_ks" : "libx264";
    writer->encoder = avcodec_find_encoder_by_name(encoderName);
    if (!writer->encoder) {
        setError(error, std::string("This system has no ") + encoderName + " encoder");
        return false;
    }
    if (width_ <= 0 || height_ <= 0 || width_ > kMaxSide || height_ > kMaxSide) {
        setError(error, "Movie size out of range: " + std::to_string(width_) + " x " + std::to_string(height_));
        return false;
    }
    writer->width = width_;
    writer->height = height_;
    writer->encodedFormat = codec_ == 1 ? AV_PIX_FMT_YUVA444P10LE : AV_PIX_FMT_YUV420P;
    const PVCodedFrameSize coded = PVCodedFrameSizeFor(codec_, width_, height_);
    writer->codedWidth = int(coded.width);
    writer->codedHeight = int(coded.height);

    // The finished movie replaces a file at its path, never a folder: found only at the end, every frame
    // would have been drawn and coded for nothing.
    std::error_code ec;
    if (fs::is_directory(outputURL_, ec)) {
        setError(error, "The movie cannot be written over the folder " + outputURL_.string());
        return false;
    }
    // Written under a temporary name in the same folder, so the finished movie takes its name in one step and a
    // failed or abandoned export never leaves a broken movie under the user's name.
    const fs::path temporary = YKTemporaryFileBeside(outputURL_);
    if (temporary.empty()) {
        setError(error, "Could not create a file beside " + outputURL_.string() + ": " + std::strerror(errno));
        return false;
    }
    writer->temporaryPath = temporary;
    // The temporary file is private to us; the finished movie gets the permissions of any new file of the user.
    fs::permissions(temporary, fs::perms(0666 & ~processUmask()), ec);
    const std::string pattern = temporary.string();

    int r = avformat_alloc_output_context2(&writer->format, nullptr, "mov", pattern.c_str());
    if (r < 0 || !writer->format) {
        setError(error, "Could not set up the movie: " + FFErrorText(r));
        return false;
    }
    writer->stream = avformat_new_stream(writer->format, nullptr);
    if (!writer->stream) {
        setError(error, "Could not add the movie's track");
        return false;
    }
    if ((r = avio_open(&writer->format->pb, pattern.c_str(), AVIO_FLAG_WRITE)) < 0) {
        YKLogVerbose("Could not start writing...");
        setError(error, "Could not open " + pattern + ": " + FFErrorText(r));
        return false;
    }
    writer_ = std::move(writer);
    currentTime_ = PVMediaTimeMake(0, 1);
    if (error)
        error->clear();
    return true;
}

bool PVVideoEncoder::appendImage(const PVPixelBuffer& image, PVMediaTime duration, std::string* error) {
    if (writer_ && !writer_->codec && !writer_->failure.size()) {
        // The first frame's duration tells the codec the frame rate it plans its rate control around.
        if (!writer_->openCodec(duration, error))
            return false;
    }
    if (!appendImageAtTime(image, currentTime_, error))
        return false;
    currentTime_ = PVMediaTimeAdd(currentTime_, duration);
    return true;
}

bool PVVideoEncoder::acceptsImage(const PVPixelBuffer& image, std::string* error) const {
    if (!writer_)
        NSException::raise(NSInternalInconsistencyException, "self.writer == ((void *)0)");
    const Writer& w = *writer_;
    if (image.width != w.width || image.height != w.height || !image.baseAddress) {
        setError(error, "Frame of " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                            " in a movie of " + std::to_string(w.width) + " x " + std::to_string(w.height));
        return false;
    }
    if (sourceFormat(image.pixelFormat) == AV_PIX_FMT_NONE || image.bytesPerRow < size_t(w.width) * 4) {
        setError(error, "Unsupported pixel buffer layout");
        return false;
    }
    return true;
}

bool PVVideoEncoder::appendImageAtTime(const PVPixelBuffer& image, PVMediaTime time, std::string* error) {
    if (!writer_)
        NSException::raise(NSInternalInconsistencyException, "self.writer == ((void *)0)");
    Writer& w = *writer_;
    if (!w.failure.empty())
        return w.fail(w.failure, error);
    // Refusals of this one frame: the movie itself stays sound and the next frame may be appended.
    if (!acceptsImage(image, error))
        return false;
    const AVPixelFormat source = sourceFormat(image.pixelFormat);
    if (!PVMediaTimeIsValid(time)) {
        setError(error, "Invalid frame time");
        return false;
    }
    if (!w.codec && !w.openCodec(PVMediaTime{}, error))
        return false;
    const int64_t pts = av_rescale_q(time.value, AVRational{1, time.timescale}, w.codec->time_base);
    if (w.lastPts != AV_NOPTS_VALUE && pts <= w.lastPts) {
        setError(error, "Frame time " + std::to_string(PVMediaTimeGetSeconds(time)) +
                            " s is not after the previous frame's");
        return false;
    }

    if (!w.prepareConversion(source, error))
        return false;
    AVFrame* frame = w.writableFrame();
    if (!frame)
        return w.fail("Could not allocate a frame", error);
    if (!w.convert(image, frame, error))
        return false;
    frame->pts = pts;
    frame->color_primaries = AVCOL_PRI_BT709;
    frame->color_trc = AVCOL_TRC_BT709;
    frame->colorspace = AVCOL_SPC_BT709;
    frame->color_range = AVCOL_RANGE_MPEG;
    if (const int r = avcodec_send_frame(w.codec, frame); r < 0)
        return w.fail("The encoder refused the frame: " + FFErrorText(r), error);
    w.lastPts = pts;
    w.framePts.insert(pts);
    return w.drainCodec(error) && w.writeReadyPackets(error);
}

bool PVVideoEncoder::endEncoding(std::string* error) {
    if (!writer_)
        NSException::raise(NSInternalInconsistencyException, "self.writer == ((void *)0)");
    // The writer goes away whatever happens: one encoder writes one movie.
    std::unique_ptr<Writer> writer = std::move(writer_);
    Writer& w = *writer;
    if (!w.failure.empty())
        return w.fail(w.failure, error);
    if (!w.codec && !w.openCodec(PVMediaTime{}, error))
        return false;
    w.endPts = PVMediaTimeIsValid(currentTime_)
                   ? av_rescale_q(currentTime_.value, AVRational{1, currentTime_.timescale}, w.codec->time_base)
                   : 0;
    if (const int r = avcodec_send_frame(w.codec, nullptr); r < 0)
        return w.fail("The encoder could not be flushed: " + FFErrorText(r), error);
    if (!w.drainCodec(error) || !w.writeReadyPackets(error))
        return false;
    if (const int r = av_write_trailer(w.format); r < 0)
        return w.fail("Could not finish the movie: " + FFErrorText(r), error);
    if (const int r = avio_closep(&w.format->pb); r < 0)
        return w.fail("Could not close the movie file: " + FFErrorText(r), error);
    std::error_code ec;
    fs::rename(w.temporaryPath, outputURL_, ec);
    if (ec)
        return w.fail("Could not name the movie " + outputURL_.string() + ": " + ec.message(), error);
    w.renamed = true;
    if (error)
        error->clear();
    return true;
}
