#include "QTMovie.h"

#include "FFmpegSupport.h"
#include "QTMovieToneMap.h"
#include "YKBitmapPixels.h"
#include "YKDecodedSizeLimit.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avstring.h>
#include <libavutil/display.h>
#include <libavutil/mastering_display_metadata.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <opencv2/core.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Only plain files, and only the containers of the movie file types the program offers: a playlist or a
// reference movie must not make us open other files or the network.
constexpr const char* kProtocols = "file";
constexpr const char* kContainers = "mov,avi,dv,matroska,flv,mpegts,mpeg,mpegvideo,asf";
// More frames than a day of 120 fps video is not a movie anyone imports; the frame-time list stays bounded.
constexpr size_t kMaxFrames = size_t(120) * 60 * 60 * 24;
// How much of a file's start is looked at to tell a movie by its content: every container of the list above says
// what it is in its first kilobytes (a transport stream in its first twenty packets). The look is asked of every
// file added, pictures too: its cost grows with this size (about 0.3 ms for 4 KB).
constexpr size_t kProbeBytes = 4096;
// Bytes swscale may write past the end of its output.
constexpr size_t kConversionSlack = 256;
// Forward decoding beats a seek for up to this many frames ahead.
constexpr size_t kMaxFramesDecodedForward = 48;

// The most pixels a decoder may give a frame of a stream that declares width x height: the declared size with
// room for the codecs' block alignment, and never more than the decoded-size ceiling allows our own picture of
// the frame. A frame header that claims more (24848 x 8192 in a track of 24848 x 16) then fails before its
// buffer is allocated, instead of after seconds spent decoding gigabytes of nothing.
int64_t framePixelCeiling(int width, int height) {
    uint64_t pixels = YKDecodedSizeLimit() / 4;
    // The declared size comes from the file unchecked: aligned in 64 bits, where a width near INT_MAX cannot
    // overflow.
    auto padded = [](int side) { return (uint64_t(side) + 63) / 64 * 64 + 64; };
    if (width > 0 && height > 0)
        pixels = std::min(pixels, padded(width) * padded(height));
    return int64_t(std::min<uint64_t>(pixels, INT_MAX));
}

// Frame threads hold a frame each: only as many as the decoded-size ceiling has room for frames of the widest
// formats (16 bits, four planes); 0 lets the decoder choose when that is plenty.
int decoderThreads(int width, int height) {
    const uint64_t frameBytes = YKDecodedByteCount(width, height, 8);
    const uint64_t room = frameBytes > 0 ? YKDecodedSizeLimit() / frameBytes : 0;
    return room >= 16 ? 0 : int(std::max<uint64_t>(room, 1));
}

struct QTMovieOrientation {
    int clockwise = 0; // 0, 90, 180 or 270
    bool mirrored = false;
};

// How a player shows the stored frames: mirrored left to right first when the display matrix is a mirror (its
// determinant is negative), then turned clockwise. The display matrix the container records decides, else the
// older "rotate" tag. Only quarter turns (within a degree) are made; any other angle leaves the frames as stored.
QTMovieOrientation displayOrientation(const AVStream& stream) {
    double clockwise = 0;
    bool mirrored = false;
    size_t size = 0;
    const uint8_t* bytes = av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (bytes && size >= 9 * sizeof(int32_t)) {
        int32_t matrix[9];
        std::memcpy(matrix, bytes, sizeof matrix);
        // The matrix takes a stored pixel (x, y), y downwards, to x' = a x + c y, y' = b x + d y (16.16 fixed
        // point). A mirror is a turn after a left-right flip: undoing the flip (negating a and b) leaves the turn.
        const double a = matrix[0] / 65536.0, b = matrix[1] / 65536.0;
        const double c = matrix[3] / 65536.0, d = matrix[4] / 65536.0;
        const double determinant = a * d - b * c;
        if (!std::isfinite(determinant) || determinant == 0) // a matrix that shows nothing
            return {};
        mirrored = determinant < 0;
        clockwise = mirrored ? std::atan2(-b, -a) * 180 / M_PI : std::atan2(b, a) * 180 / M_PI;
    } else if (const AVDictionaryEntry* tag = av_dict_get(stream.metadata, "rotate", nullptr, 0)) {
        char* end = nullptr;
        clockwise = std::strtod(tag->value, &end);
        if (end == tag->value || !std::isfinite(clockwise))
            return {};
    }
    double turned = std::fmod(clockwise, 360.0);
    if (turned < 0)
        turned += 360.0;
    const double quarters = std::round(turned / 90.0);
    if (std::abs(turned - quarters * 90.0) > 1.0)
        return {0, mirrored};
    return {int(quarters) % 4 * 90, mirrored};
}

void setError(std::string* error, const std::string& text) {
    if (error)
        *error = text;
}

const int* coefficientsFor(const AVFrame& frame) {
    switch (frame.colorspace) {
    case AVCOL_SPC_BT709:
        return sws_getCoefficients(SWS_CS_ITU709);
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
        return sws_getCoefficients(SWS_CS_BT2020);
    case AVCOL_SPC_SMPTE240M:
        return sws_getCoefficients(SWS_CS_SMPTE240M);
    case AVCOL_SPC_UNSPECIFIED:
        // Untagged high-definition movies are BT.709 in practice, smaller ones BT.601.
        return sws_getCoefficients(frame.height >= 720 ? SWS_CS_ITU709 : SWS_CS_ITU601);
    default:
        return sws_getCoefficients(SWS_CS_ITU601);
    }
}

bool isFullRange(const AVFrame& frame) {
    switch (frame.format) {
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUVJ444P:
    case AV_PIX_FMT_YUVJ440P:
        return true;
    default:
        return frame.color_range == AVCOL_RANGE_JPEG;
    }
}


// The transfer of a high-dynamic-range frame (as the frame says, else as its track does); none for others.
std::optional<QTMovieToneMap::Transfer> highDynamicRange(const AVFrame& frame, const AVCodecParameters& track) {
    const AVColorTransferCharacteristic transfer =
        frame.color_trc != AVCOL_TRC_UNSPECIFIED ? frame.color_trc : track.color_trc;
    if (transfer == AVCOL_TRC_SMPTE2084)
        return QTMovieToneMap::Transfer::pq;
    if (transfer == AVCOL_TRC_ARIB_STD_B67)
        return QTMovieToneMap::Transfer::hlg;
    return std::nullopt;
}

bool wideGamut(const AVFrame& frame, const AVCodecParameters& track) {
    return (frame.color_primaries != AVCOL_PRI_UNSPECIFIED ? frame.color_primaries : track.color_primaries) ==
           AVCOL_PRI_BT2020;
}

// The brightest light a frame holds in cd/m², as the movie's light level or mastering display says; 0 when unsaid.
double peakLuminance(const AVFrame& frame) {
    if (const AVFrameSideData* data = av_frame_get_side_data(&frame, AV_FRAME_DATA_CONTENT_LIGHT_LEVEL);
        data && data->size >= sizeof(AVContentLightMetadata)) {
        const auto* level = reinterpret_cast<const AVContentLightMetadata*>(data->data);
        if (level->MaxCLL > 0)
            return double(level->MaxCLL);
    }
    if (const AVFrameSideData* data = av_frame_get_side_data(&frame, AV_FRAME_DATA_MASTERING_DISPLAY_METADATA);
        data && data->size >= sizeof(AVMasteringDisplayMetadata)) {
        const auto* display = reinterpret_cast<const AVMasteringDisplayMetadata*>(data->data);
        if (display->has_luminance && display->max_luminance.num > 0 && display->max_luminance.den > 0)
            return std::min(av_q2d(display->max_luminance), 10000.0);
    }
    return 0;
}

// Whether a packet of the video track holds a frame that is shown: an edit list's cut (a trimmed movie) leaves
// the frames before the cut in the file, marked to be decoded but not shown, and an empty packet (an AVI's
// dropped frame) holds nothing: the frame before it stays on.
bool holdsShownFrame(const AVPacket& packet) {
    return packet.size > 0 && !(packet.flags & AV_PKT_FLAG_DISCARD);
}

} // namespace

struct QTMovie::Decoder {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    int streamIndex = -1;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;     // the frame being decoded
    AVFrame* kept = nullptr;      // the last frame handed out, or the best candidate while searching
    int64_t keptPts = AV_NOPTS_VALUE; // the time of `kept` in stream ticks
    SwsContext* conversion = nullptr;
    std::vector<uint8_t> converted; // kept between frames
    std::vector<uint16_t> wideConverted; // high-dynamic-range frames at 16 bits a channel, before the tone map
    std::unique_ptr<QTMovieToneMap> toneMap;
    int width = 0, height = 0;
    // Stream timestamps of the frames, ascending; frameTimes_ are these less the first, rescaled.
    std::vector<int64_t> streamPts;
    // The container stores decoding times only (AVI): frames whose order on screen differs from the file's
    // (B-frames) come out of the decoder late and without a time of their own. They are numbered instead: the
    // decoder gives the frames in the order they are shown, from the key frame it started at on, and the n-th
    // shown frame has the n-th time of streamPts.
    bool numbersFrames = false;
    size_t nextFrameNumber = SIZE_MAX; // index into streamPts of the next frame out; SIZE_MAX: not known yet
    int64_t decodedUpTo = AV_NOPTS_VALUE; // pts of the last frame the decoder produced; NOPTS: seek first
    bool atEnd = false;

    ~Decoder() {
        sws_freeContext(conversion);
        av_frame_free(&kept);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }

    bool seekTo(int64_t pts) {
        const int r = av_seek_frame(format, streamIndex, pts, AVSEEK_FLAG_BACKWARD);
        avcodec_flush_buffers(codec);
        decodedUpTo = AV_NOPTS_VALUE;
        nextFrameNumber = SIZE_MAX;
        atEnd = false;
        return r >= 0;
    }

    // The time of a frame the decoder gave, in stream ticks; past every frame time when it cannot be told.
    int64_t timeOf(const AVFrame& decoded) {
        if (numbersFrames) {
            if (nextFrameNumber >= streamPts.size())
                return INT64_MAX;
            return streamPts[nextFrameNumber++];
        }
        const int64_t pts = decoded.best_effort_timestamp != AV_NOPTS_VALUE ? decoded.best_effort_timestamp
                                                                             : decoded.pts;
        return pts != AV_NOPTS_VALUE ? pts : INT64_MAX;
    }

    // Whether the packet goes to the decoder. Numbered frames start at a key frame, whose place among the shown
    // frames is its place among the stored ones; what comes before it after a seek is left out.
    bool takes(const AVPacket& read) {
        if (read.stream_index != streamIndex || read.size <= 0)
            return false;
        if (!numbersFrames || nextFrameNumber != SIZE_MAX)
            return true;
        if (!(read.flags & AV_PKT_FLAG_KEY) || read.dts == AV_NOPTS_VALUE)
            return false;
        nextFrameNumber = size_t(std::lower_bound(streamPts.begin(), streamPts.end(), read.dts) - streamPts.begin());
        return true;
    }

    // Decodes until a frame at or after `target` comes out, keeping in `kept` the latest frame not after it.
    // Returns 1 when `kept` holds the target, 0 when the decoder passed it without having it, negative on errors.
    int decodeUntil(int64_t target, bool& haveCandidate) {
        for (;;) {
            int r = avcodec_receive_frame(codec, frame);
            if (r == 0) {
                const int64_t pts = timeOf(*frame);
                decodedUpTo = pts;
                if (pts <= target) {
                    av_frame_unref(kept);
                    av_frame_move_ref(kept, frame);
                    keptPts = pts;
                    haveCandidate = true;
                    if (pts == target)
                        return 1;
                    continue;
                }
                av_frame_unref(frame);
                return haveCandidate ? 1 : 0;
            }
            if (r == AVERROR_EOF) {
                atEnd = true;
                return haveCandidate ? 1 : 0;
            }
            if (r != AVERROR(EAGAIN))
                return r;
            r = av_read_frame(format, packet);
            if (r == AVERROR_EOF) {
                r = avcodec_send_packet(codec, nullptr); // drain what the decoder still holds
                if (r < 0 && r != AVERROR_EOF)
                    return r;
                continue;
            }
            if (r < 0)
                return r;
            if (takes(*packet)) {
                r = avcodec_send_packet(codec, packet);
                // A damaged packet is skipped, as players do; the decoder goes on with the next one.
                if (r < 0 && r != AVERROR_INVALIDDATA && r != AVERROR(EAGAIN)) {
                    av_packet_unref(packet);
                    return r;
                }
            }
            av_packet_unref(packet);
        }
    }
};

QTMovie::QTMovie() = default;
QTMovie::~QTMovie() = default;

std::shared_ptr<QTMovie> QTMovie::movieWithFile(const fs::path& path, std::string* error) {
    FFQuietLogging();
    const auto failed = [&](const std::string& reason) -> std::shared_ptr<QTMovie> {
        setError(error, std::string(QTMovieOpenFailureText) + ": " + path.string() + " (" + reason + ")");
        return nullptr;
    };
    // Only a plain file is opened: a pipe or a device would be read until it ends, which it may never do.
    std::error_code ec;
    switch (fs::status(path, ec).type()) {
    case fs::file_type::regular:
        break;
    case fs::file_type::not_found:
        return failed("no such file");
    case fs::file_type::directory:
        return failed("a folder, not a movie file");
    case fs::file_type::fifo:
    case fs::file_type::socket:
    case fs::file_type::character:
    case fs::file_type::block:
        return failed("a pipe, socket or device, not a movie file");
    default:
        return failed(ec ? ec.message() : "not a plain file");
    }

    std::shared_ptr<QTMovie> movie(new QTMovie());
    movie->fileName_ = path;
    movie->decoder_ = std::make_unique<Decoder>();
    Decoder& d = *movie->decoder_;
    d.format = avformat_alloc_context();
    if (!d.format)
        return failed("out of memory");
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", kProtocols, 0);
    av_dict_set(&options, "format_whitelist", kContainers, 0);
    int r = avformat_open_input(&d.format, path.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (r < 0) // avformat_open_input frees the context on failure
        return failed(FFErrorText(r));
    // Finding the stream parameters decodes a frame or two of every stream: a decoder there may not make frames
    // larger than its stream declares (nor than the ceiling), and works on one thread.
    std::vector<AVDictionary*> streamOptions(d.format->nb_streams, nullptr);
    for (unsigned i = 0; i < d.format->nb_streams; ++i) {
        const AVCodecParameters* declared = d.format->streams[i]->codecpar;
        av_dict_set_int(&streamOptions[i], "max_pixels", framePixelCeiling(declared->width, declared->height), 0);
        av_dict_set(&streamOptions[i], "threads", "1", 0);
    }
    r = avformat_find_stream_info(d.format, streamOptions.empty() ? nullptr : streamOptions.data());
    for (AVDictionary*& options : streamOptions)
        av_dict_free(&options);
    if (r < 0)
        return failed(FFErrorText(r));
    d.streamIndex = av_find_best_stream(d.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (d.streamIndex < 0)
        return failed("no video track");
    AVStream* stream = d.format->streams[d.streamIndex];
    const AVCodecParameters* par = stream->codecpar;
    const AVCodec* decoder = avcodec_find_decoder(par->codec_id);
    if (!decoder)
        return failed("no decoder for its video");
    std::string sizeError;
    if (par->width <= 0 || par->height <= 0 || !YKDecodedSizeFits(par->width, par->height, 4, &sizeError))
        return failed(sizeError.empty() ? "no frame size" : sizeError);
    const AVRational base = stream->time_base;
    if (base.num <= 0 || base.den <= 0)
        return failed("invalid timebase");

    d.codec = avcodec_alloc_context3(decoder);
    d.packet = av_packet_alloc();
    d.frame = av_frame_alloc();
    d.kept = av_frame_alloc();
    if (!d.codec || !d.packet || !d.frame || !d.kept)
        return failed("out of memory");
    if ((r = avcodec_parameters_to_context(d.codec, par)) < 0)
        return failed(FFErrorText(r));
    d.codec->max_pixels = framePixelCeiling(par->width, par->height);
    d.codec->thread_count = decoderThreads(par->width, par->height);
    d.codec->pkt_timebase = base;
    if ((r = avcodec_open2(d.codec, decoder, nullptr)) < 0)
        return failed(FFErrorText(r));
    d.width = par->width;
    d.height = par->height;

    // The frame times come from the packets themselves: indexes do not give presentation times when frames are
    // stored out of order.
    std::map<int64_t, int64_t> durations;
    bool presentationTimes = false;
    while ((r = av_read_frame(d.format, d.packet)) >= 0) {
        if (d.packet->stream_index == d.streamIndex && holdsShownFrame(*d.packet)) {
            presentationTimes |= d.packet->pts != AV_NOPTS_VALUE;
            const int64_t pts = d.packet->pts != AV_NOPTS_VALUE ? d.packet->pts : d.packet->dts;
            if (pts != AV_NOPTS_VALUE && durations.size() < kMaxFrames)
                durations.emplace(pts, d.packet->duration);
        }
        av_packet_unref(d.packet);
        if (durations.size() >= kMaxFrames)
            return failed("too many frames");
    }
    if (r != AVERROR_EOF)
        return failed(FFErrorText(r));
    if (durations.empty())
        return failed("no frames");
    d.numbersFrames = !presentationTimes;

    // Frame times as ticks of 1/den second (a timebase of num/den becomes num ticks a step).
    const int64_t first = durations.begin()->first;
    d.streamPts.reserve(durations.size());
    movie->frameTimes_.reserve(durations.size());
    for (const auto& [pts, duration] : durations) {
        if (pts - first > INT64_MAX / base.num)
            return failed("frame times out of range");
        d.streamPts.push_back(pts);
        movie->frameTimes_.push_back((pts - first) * base.num);
    }
    movie->timeScale_ = base.den;
    const int64_t lastDuration = durations.rbegin()->second;
    const int64_t lastStep = d.streamPts.size() > 1 ? d.streamPts.back() - d.streamPts[d.streamPts.size() - 2] : 1;
    movie->duration_ = movie->frameTimes_.back() + (lastDuration > 0 ? lastDuration : lastStep) * base.num;

    // Shown as a player shows it: non-square pixels widen (or narrow) the picture, then the recorded turn stands
    // it upright. The shown size is a picture of ours as much as the stored one, and bounded alike.
    const AVRational aspect = av_guess_sample_aspect_ratio(d.format, stream, nullptr);
    const double stretch = aspect.num > 0 && aspect.den > 0 ? av_q2d(aspect) : 1.0;
    const double shownWidth = std::max(1.0, std::round(par->width * stretch));
    if (shownWidth > INT_MAX || !YKDecodedSizeFits(int(shownWidth), par->height, 4, &sizeError))
        return failed(sizeError.empty() ? "no frame size as shown" : sizeError);
    movie->displayWidth_ = int(shownWidth);
    const QTMovieOrientation orientation = displayOrientation(*stream);
    movie->rotation_ = orientation.clockwise;
    movie->mirrored_ = orientation.mirrored;
    const bool across = movie->rotation_ == 90 || movie->rotation_ == 270;
    movie->storedSize_ = {double(par->width), double(par->height)};
    movie->naturalSize_ = across ? CGSize{double(par->height), shownWidth} : CGSize{shownWidth, double(par->height)};
    movie->hasSound_ = av_find_best_stream(d.format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) >= 0;
    return movie;
}

bool QTMovie::canInitWithFile(const fs::path& path) {
    return movieWithFile(path) != nullptr;
}

bool QTMovie::fileLooksLikeMovie(const fs::path& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
        return false;
    std::ifstream file(path, std::ios::binary);
    std::vector<uint8_t> start(kProbeBytes + AVPROBE_PADDING_SIZE, 0); // the probes read zeros past the end
    file.read(reinterpret_cast<char*>(start.data()), std::streamsize(kProbeBytes));
    const std::streamsize read = file.gcount();
    if (read <= 0)
        return false;
    // Judged by the bytes alone: no file name, so no guess from an extension.
    AVProbeData probe{};
    probe.filename = "";
    probe.buf = start.data();
    probe.buf_size = int(read);
    int score = AVPROBE_SCORE_RETRY;
    const AVInputFormat* format = av_probe_input_format2(&probe, 1, &score);
    return format && av_match_list(format->name, kContainers, ',') > 0;
}

size_t QTMovie::frameIndexAtTime(QTTime time) const {
    // Ticks of the frame-time scale, rounded down: a frame starting within the same tick counts as shown.
    const int64_t ticks = time.timeScale > 0 ? av_rescale_rnd(time.value, timeScale_, time.timeScale, AV_ROUND_DOWN)
                                             : 0;
    const auto after = std::upper_bound(frameTimes_.begin(), frameTimes_.end(), ticks);
    return after == frameTimes_.begin() ? 0 : size_t(after - frameTimes_.begin() - 1);
}

std::shared_ptr<NSBitmapImageRep> QTMovie::frameImageAtTime(QTTime time, std::string* error,
                                                            std::shared_ptr<NSBitmapImageRep> reuse,
                                                            QTMovieShape shape) {
    Decoder& d = *decoder_;
    const size_t index = frameIndexAtTime(time);
    const int64_t target = d.streamPts[index];
    const auto failed = [&](const std::string& reason) -> std::shared_ptr<NSBitmapImageRep> {
        setError(error, "Could not decode the frame at " + std::to_string(double(frameTimes_[index]) / timeScale_) +
                            " s of " + fileName_.string() + ": " + reason);
        d.decodedUpTo = AV_NOPTS_VALUE;
        return nullptr;
    };

    const bool haveIt = d.kept->buf[0] && d.keptPts == target;
    if (!haveIt) {
        // Forward from the current position when the target is a little ahead; seek otherwise.
        const auto current = std::lower_bound(d.streamPts.begin(), d.streamPts.end(), d.decodedUpTo);
        const bool ahead = d.decodedUpTo != AV_NOPTS_VALUE && !d.atEnd && target > d.decodedUpTo &&
                           size_t(d.streamPts.begin() + index - current) <= kMaxFramesDecodedForward;
        bool haveCandidate = false;
        int found = 0;
        if (ahead)
            found = d.decodeUntil(target, haveCandidate);
        // A seek lands on a key frame at or before the target; if the decoder still starts past it (frames stored
        // out of order), start earlier, finally from the beginning.
        for (int attempt = 0; found == 0 && attempt < 3; ++attempt) {
            const int64_t from = attempt == 2 ? d.streamPts.front() : target - int64_t(attempt) * timeScale_;
            if (!d.seekTo(from) && attempt < 2)
                continue;
            haveCandidate = false;
            av_frame_unref(d.kept);
            d.keptPts = AV_NOPTS_VALUE;
            found = d.decodeUntil(target, haveCandidate);
        }
        if (found < 0)
            return failed(FFErrorText(found));
        if (found == 0)
            return failed("the movie has no picture there");
    }

    const AVFrame& f = *d.kept;
    if (f.width <= 0 || f.height <= 0 || f.format < 0)
        return failed("the decoder gave an empty frame");
    // Scaled to the shown width in the colour conversion's own pass; turned afterwards.
    const bool asShown = shape == QTMovieShape::display;
    const int scaledWidth = asShown ? displayWidth_ : d.width;
    const int turn = asShown ? rotation_ : 0;
    const bool across = turn == 90 || turn == 270;
    const int width = across ? d.height : scaledWidth, height = across ? scaledWidth : d.height;
    // High-dynamic-range frames are converted at 16 bits a channel and tone-mapped from there.
    const AVCodecParameters& track = *d.format->streams[d.streamIndex]->codecpar;
    const std::optional<QTMovieToneMap::Transfer> hdr = highDynamicRange(f, track);
    d.conversion = sws_getCachedContext(d.conversion, f.width, f.height, AVPixelFormat(f.format), scaledWidth,
                                        d.height, hdr ? AV_PIX_FMT_RGBA64 : AV_PIX_FMT_ARGB, SWS_BILINEAR, nullptr,
                                        nullptr, nullptr);
    if (!d.conversion)
        return failed("unsupported pixel format " + std::string(av_get_pix_fmt_name(AVPixelFormat(f.format))
                                                                    ? av_get_pix_fmt_name(AVPixelFormat(f.format))
                                                                    : "?"));
    const int* table = coefficientsFor(f);
    sws_setColorspaceDetails(d.conversion, table, isFullRange(f), table, 1, 0, 1 << 16, 1 << 16);

    const uint32_t layout = NSAlphaFirstBitmapFormat | NSAlphaNonpremultipliedBitmapFormat;
    std::shared_ptr<NSBitmapImageRep> rep;
    if (reuse && reuse->hasLayout(width, height, 8, 4, layout, NSBitmapImageRep::alphaFirstBytesPerRow(width)))
        rep = std::move(reuse);
    else
        rep = NSBitmapImageRep::alphaFirstBitmap(width, height);
    // swscale's vector code writes whole blocks of pixels past the end of a row; the bitmap's last row has no
    // room for that, so the conversion goes to a padded buffer and is copied (or turned) over.
    const size_t rowBytes = NSBitmapImageRep::alphaFirstBytesPerRow(scaledWidth);
    const size_t bytes = rowBytes * size_t(d.height);
    if (d.converted.size() < bytes + kConversionSlack)
        d.converted.resize(bytes + kConversionSlack);
    if (!hdr) {
        uint8_t* planes[4] = {d.converted.data(), nullptr, nullptr, nullptr};
        const int strides[4] = {int(rowBytes), 0, 0, 0};
        if (sws_scale(d.conversion, f.data, f.linesize, 0, f.height, planes, strides) <= 0)
            return failed("the frame could not be converted");
    } else {
        const bool wide = wideGamut(f, track);
        const double peak = peakLuminance(f);
        if (!d.toneMap || !d.toneMap->sameAs(*hdr, wide, peak))
            d.toneMap = std::make_unique<QTMovieToneMap>(*hdr, wide, peak);
        const size_t wideRow = (size_t(scaledWidth) * 4 + 7) / 8 * 8; // 16-bit values, rows of 16 bytes
        if (d.wideConverted.size() < wideRow * size_t(d.height) + kConversionSlack)
            d.wideConverted.resize(wideRow * size_t(d.height) + kConversionSlack);
        uint8_t* planes[4] = {reinterpret_cast<uint8_t*>(d.wideConverted.data()), nullptr, nullptr, nullptr};
        const int strides[4] = {int(wideRow * sizeof(uint16_t)), 0, 0, 0};
        if (sws_scale(d.conversion, f.data, f.linesize, 0, f.height, planes, strides) <= 0)
            return failed("the frame could not be converted");
        for (int y = 0; y < d.height; ++y)
            d.toneMap->mapRow(d.wideConverted.data() + wideRow * size_t(y), scaledWidth,
                              d.converted.data() + rowBytes * size_t(y));
    }
    const bool mirror = asShown && mirrored_;
    if (turn == 0 && !mirror) {
        std::memcpy(rep->bitmapData(), d.converted.data(), bytes);
        return rep;
    }
    cv::Mat converted(d.height, scaledWidth, CV_8UC4, d.converted.data(), rowBytes);
    cv::Mat turned = YKBitmapAsMat(*rep); // the bitmap's own bytes: the turn writes straight into them
    if (mirror) {
        if (turn == 0) {
            cv::flip(converted, turned, 1);
            return rep;
        }
        cv::flip(converted, converted, 1); // in place, in our own buffer; turned below
    }
    if (turn == 180)
        cv::rotate(converted, turned, cv::ROTATE_180);
    else
        cv::rotate(converted, turned, turn == 90 ? cv::ROTATE_90_CLOCKWISE : cv::ROTATE_90_COUNTERCLOCKWISE);
    return rep;
}

std::shared_ptr<NSBitmapImageRep> QTMovie::posterImage(std::string* error) {
    return frameImageAtTime({0, timeScale_}, error);
}
