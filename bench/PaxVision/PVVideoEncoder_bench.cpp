// Exporting 120 frames of 1920 x 1080 through PVVideoEncoder, beside the same codec driven by plain FFmpeg calls on
// the same frames in the same run. Goals: at least 0.85 times the plain rate for H.264, 0.9 times for ProRes 4444.
// The plain peer converts with swscale's threads and lets the codec use its threads, as any careful caller would.
#include "NSDictionary.h"
#include "NSNumber.h"
#include "PVVideoEncoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <benchmark/benchmark.h>

#include <filesystem>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Both routes take their size and count from here, so their rates stay comparable; at 24 frames a
// second, 120 frames make a five-second movie.
constexpr int kWidth = 1920, kHeight = 1080, kFrames = 120;

// Eight premultiplied A R G B frames of a moving gradient with a translucent band, handed out in turn.
const std::vector<std::vector<uint8_t>>& frames() {
    // Built on the first call and kept until the process ends, so the pixel pointers handed to
    // both routes stay valid without a copy.
    static const std::vector<std::vector<uint8_t>> all = [] {
        std::vector<std::vector<uint8_t>> f(8, std::vector<uint8_t>(size_t(kWidth) * kHeight * 4));
        for (size_t i = 0; i < f.size(); ++i)
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x) {
                    uint8_t* p = f[i].data() + (size_t(y) * kWidth + x) * 4;
                    // The band covers rows 361 to 539, since both comparisons are strict.
                    const unsigned a = y > kHeight / 3 && y < kHeight / 2 ? 128 : 255;
                    p[0] = uint8_t(a);
                    // Colour is scaled by alpha, so no channel exceeds it: in frame 0 at x = 200
                    // inside the band, 200 * 128 / 255 gives 100. The mask wraps the gradient
                    // every 256 pixels.
                    p[1] = uint8_t(((x + int(i) * 24) & 255) * a / 255);
                    p[2] = uint8_t(((y + int(i) * 8) & 255) * a / 255);
                    p[3] = uint8_t(((x ^ y) & 255) * a / 255);
                }
        return f;
    }();
    return all;
}

// The process id keeps benchmark processes running at the same time from writing to each other's
// movie.
std::filesystem::path moviePath(const char* name) {
    return std::filesystem::temp_directory_path() / ("velora-bench-" + std::to_string(getpid()) + "-" + name);
}

void throughEncoder(benchmark::State& state, int codec) {
    const auto path = moviePath("encoder.mov");
    auto options = NSDictionary::make();
    options->setObject(NSNumber::numberWithInt(codec), "codec");
    for (auto _ : state) {
        // A new encoder for each pass puts setup and finishing inside the timing, as in the plain
        // peer.
        PVVideoEncoder encoder;
        encoder.prepareForInputFormat(0, kWidth, kHeight, path, options);
        if (!encoder.beginEncoding(nullptr))
            state.SkipWithError("begin failed");
        for (int i = 0; i < kFrames; ++i) {
            const PVPixelBuffer frame{frames()[size_t(i) % frames().size()].data(), kWidth, kHeight,
                                      size_t(kWidth) * 4, PVPixelFormat32ARGB};
            // The same 1/24 goes in for each frame, whatever i is; it equals the peer's step of
            // 3750 ticks of 1/90000 second.
            encoder.appendImage(frame, PVMediaTimeMake(1, 24), nullptr);
        }
        if (!encoder.endEncoding(nullptr))
            state.SkipWithError("end failed");
    }
    // Turns the time into frames per second, the rate the goals compare: two passes count as 240
    // items.
    state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
    std::filesystem::remove(path);
}

// The peer: the same conversion and codec with the same settings, straight FFmpeg, no checks beyond the calls.
void plainFFmpeg(benchmark::State& state, int codec) {
    const auto path = moviePath("plain.mov");
    const bool prores = codec == 1;
    // The ProRes route keeps the alpha plane and full chroma at 10 bits; 4:2:0 for H.264 has no
    // alpha, so the band's translucency is dropped there.
    const AVPixelFormat encoded = prores ? AV_PIX_FMT_YUVA444P10LE : AV_PIX_FMT_YUV420P;
    for (auto _ : state) {
        AVFormatContext* format = nullptr;
        avformat_alloc_output_context2(&format, nullptr, "mov", path.c_str());
        AVStream* stream = avformat_new_stream(format, nullptr);
        const AVCodec* encoder = avcodec_find_encoder_by_name(prores ? "prores_ks" : "libx264");
        AVCodecContext* ctx = avcodec_alloc_context3(encoder);
        ctx->width = kWidth;
        ctx->height = kHeight;
        ctx->pix_fmt = encoded;
        // One frame at 24 per second is exactly 90000 / 24 = 3750 ticks, so timestamps need no
        // rounding.
        ctx->time_base = {1, 90000};
        ctx->framerate = {24, 1};
        ctx->colorspace = AVCOL_SPC_BT709;
        ctx->color_primaries = AVCOL_PRI_BT709;
        ctx->color_trc = AVCOL_TRC_BT709;
        ctx->thread_count = 0;
        ctx->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
        // MOV keeps the codec's parameter data in its header, not in the packets. The flag must be
        // set before the codec is opened.
        ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        AVDictionary* codecOptions = nullptr;
        if (prores)
            av_dict_set(&codecOptions, "profile", "4444", 0);
        avcodec_open2(ctx, encoder, &codecOptions);
        av_dict_free(&codecOptions);
        // Must follow avcodec_open2, which fills in the extradata that the muxer needs.
        avcodec_parameters_from_context(stream->codecpar, ctx);
        // Only a request: avformat_write_header may choose another time base, which is why drain
        // rescales each packet.
        stream->time_base = ctx->time_base;
        avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE);
        if (avformat_write_header(format, nullptr) < 0)
            state.SkipWithError("header failed");

        SwsContext* sws = sws_alloc_context();
        av_opt_set_int(sws, "srcw", kWidth, 0);
        av_opt_set_int(sws, "srch", kHeight, 0);
        av_opt_set_int(sws, "src_format", AV_PIX_FMT_ARGB, 0);
        av_opt_set_int(sws, "dstw", kWidth, 0);
        av_opt_set_int(sws, "dsth", kHeight, 0);
        av_opt_set_int(sws, "dst_format", encoded, 0);
        av_opt_set_int(sws, "sws_flags", SWS_BILINEAR, 0);
        // hardware_concurrency may return 0 when the count is unknown; swscale takes 0 as
        // automatic.
        av_opt_set_int(sws, "threads", std::min(8u, std::thread::hardware_concurrency()), 0);
        if (sws_init_context(sws, nullptr, nullptr) < 0)
            state.SkipWithError("conversion failed");
        const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
        // Full-range RGB goes in and limited-range BT.709 comes out, matching the tags on the
        // codec context; swscale's default is BT.601. Brightness 0 and 1 << 16, which is 1.0 in
        // 16.16 fixed point, leave the picture unadjusted.
        sws_setColorspaceDetails(sws, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);

        // One frame reused as FFmpeg's own examples do: made writable again before each conversion.
        AVFrame* frame = av_frame_alloc();
        frame->format = encoded;
        frame->width = kWidth;
        frame->height = kHeight;
        av_frame_get_buffer(frame, 0);
        AVPacket* packet = av_packet_alloc();
        const auto drain = [&] {
            // Stops when the encoder wants more input or, after the flush, has reached its end;
            // both return a nonzero code.
            while (avcodec_receive_packet(ctx, packet) == 0) {
                // Set before rescaling so that it is converted with the timestamps: for a stream
                // base of 1/24000, 3750 becomes 1000.
                packet->duration = 3750;
                av_packet_rescale_ts(packet, ctx->time_base, stream->time_base);
                av_interleaved_write_frame(format, packet);
            }
        };
        for (int i = 0; i < kFrames; ++i) {
            AVFrame* source = av_frame_alloc();
            source->format = AV_PIX_FMT_ARGB;
            source->width = kWidth;
            source->height = kHeight;
            source->data[0] = const_cast<uint8_t*>(frames()[size_t(i) % frames().size()].data());
            source->linesize[0] = kWidth * 4;
            // Wraps the shared pixels as a reference-counted buffer, so swscale can reference them
            // instead of copying. The empty callback keeps av_frame_free from releasing memory
            // that frames() owns.
            source->buf[0] = av_buffer_create(source->data[0], size_t(kWidth) * kHeight * 4,
                                              [](void*, uint8_t*) {}, nullptr, AV_BUFFER_FLAG_READONLY);
            // The encoder may still hold the previous picture for lookahead or frame threading;
            // writing into it would change a frame not yet encoded.
            av_frame_make_writable(frame);
            sws_scale_frame(sws, frame, source);
            frame->pts = int64_t(i) * 3750;
            avcodec_send_frame(ctx, frame);
            av_frame_free(&source);
            drain();
        }
        // A null frame starts the flush. The delayed packets must be drained before the trailer is
        // written.
        avcodec_send_frame(ctx, nullptr);
        drain();
        av_write_trailer(format);
        av_frame_free(&frame);
        av_packet_free(&packet);
        sws_freeContext(sws);
        avcodec_free_context(&ctx);
        // avformat_free_context does not close the output, so it is closed first, while the
        // context still holds it.
        avio_closep(&format->pb);
        avformat_free_context(format);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
    std::filesystem::remove(path);
}

void BM_H264ThroughPVVideoEncoder(benchmark::State& state) {
    throughEncoder(state, 0);
}
void BM_H264PlainFFmpeg(benchmark::State& state) {
    plainFFmpeg(state, 0);
}
void BM_ProRes4444ThroughPVVideoEncoder(benchmark::State& state) {
    throughEncoder(state, 1);
}
void BM_ProRes4444PlainFFmpeg(benchmark::State& state) {
    plainFFmpeg(state, 1);
}

} // namespace

// Wall-clock time is used because the codecs work on other threads, whose time the main thread's
// CPU clock would miss.
BENCHMARK(BM_H264PlainFFmpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_H264ThroughPVVideoEncoder)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_ProRes4444PlainFFmpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_ProRes4444ThroughPVVideoEncoder)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
