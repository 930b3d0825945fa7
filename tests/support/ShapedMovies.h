#pragma once
// Movies shaped as cameras and phones write them: turned by a display matrix, with pixels that are not square.
// Only for tests that link FFmpeg's libraries (through the movie reader).
#include "MovieProbe.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

/// Copies the movie `source` into `movie` packet for packet, its video track recording the display `matrix`
/// (nine values as a QuickTime track header stores them: a, b, u, c, d, v, tx, ty, w; 16.16 fixed point but u, v
/// and w, which are 2.30). Answers what failed, empty when the copy was written.
inline std::string CopyMovieWithDisplayMatrix(const std::filesystem::path& source, const std::filesystem::path& movie,
                                              const int32_t (&matrix)[9]) {
    const auto closeInput = [](AVFormatContext* context) { avformat_close_input(&context); };
    const auto closeOutput = [](AVFormatContext* context) {
        if (context && context->pb)
            avio_closep(&context->pb);
        avformat_free_context(context);
    };
    AVFormatContext* opened = nullptr;
    if (avformat_open_input(&opened, source.c_str(), nullptr, nullptr) < 0)
        return "cannot open " + source.string();
    std::unique_ptr<AVFormatContext, decltype(closeInput)> in(opened, closeInput);
    if (avformat_find_stream_info(in.get(), nullptr) < 0)
        return "no streams in " + source.string();
    AVFormatContext* made = nullptr;
    if (avformat_alloc_output_context2(&made, nullptr, nullptr, movie.c_str()) < 0)
        return "no container for " + movie.string();
    std::unique_ptr<AVFormatContext, decltype(closeOutput)> out(made, closeOutput);
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        const AVStream* from = in->streams[i];
        AVStream* to = avformat_new_stream(out.get(), nullptr);
        if (!to || avcodec_parameters_copy(to->codecpar, from->codecpar) < 0)
            return "cannot copy the streams";
        to->codecpar->codec_tag = 0;
        to->time_base = from->time_base;
        if (from->codecpar->codec_type != AVMEDIA_TYPE_VIDEO)
            continue;
        uint8_t* stored = av_stream_new_side_data(to, AV_PKT_DATA_DISPLAYMATRIX, sizeof matrix);
        if (!stored)
            return "no room for the display matrix";
        std::memcpy(stored, matrix, sizeof matrix);
    }
    if (avio_open(&out->pb, movie.c_str(), AVIO_FLAG_WRITE) < 0)
        return "cannot write " + movie.string();
    if (avformat_write_header(out.get(), nullptr) < 0)
        return "cannot start " + movie.string();
    AVPacket* packet = av_packet_alloc();
    while (packet && av_read_frame(in.get(), packet) >= 0) {
        av_packet_rescale_ts(packet, in->streams[packet->stream_index]->time_base,
                             out->streams[packet->stream_index]->time_base);
        packet->pos = -1;
        if (av_interleaved_write_frame(out.get(), packet) < 0) {
            av_packet_free(&packet);
            return "cannot copy the packets";
        }
    }
    av_packet_free(&packet);
    return av_write_trailer(out.get()) < 0 ? "cannot finish " + movie.string() : std::string();
}

/// Copies the movie `source` into `movie` as CopyMovieWithDisplayMatrix does, its video track recording that a
/// player turns its frames `clockwise` degrees: the display matrix phones write when they record upright video as
/// landscape frames (90 for a phone held upright).
inline std::string CopyMovieTurned(const std::filesystem::path& source, const std::filesystem::path& movie,
                                   int clockwise) {
    int32_t matrix[9];
    // Read back, the matrix tells the counterclockwise angle, -clockwise (as ffprobe shows a phone's movie:
    // "rotation of -90.00 degrees"); the setter takes the angle the other way round.
    av_display_rotation_set(matrix, double(clockwise));
    return CopyMovieWithDisplayMatrix(source, movie, matrix);
}

/// A lossless movie of `frames` frames at 10 a second, `size` ("32x16") stored pixels, blue with a red box drawn at
/// `box` ("x:y:w:h" in FFmpeg's drawbox terms: "0:0:8:8" the top-left corner, "0:0:iw/2:ih" the left half), its
/// pixels `aspect` ("1/1", "64/45") as wide as high. Answers as MakeMovieWithFFmpeg does.
inline std::string MakeRedBoxMovie(const std::filesystem::path& movie, const std::string& size, const std::string& box,
                                   const std::string& aspect = "1/1", int frames = 2) {
    return MakeMovieWithFFmpeg(movie, "-f lavfi -i color=c=blue:s=" + size + ":r=10 -frames:v " +
                                          std::to_string(frames) + " -vf drawbox=" + box +
                                          ":color=red:t=fill,setsar=" + aspect + " -c:v png -pix_fmt rgb24");
}
