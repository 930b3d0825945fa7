#pragma once
#include "CommandOutput.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

/// Movies checked by FFmpeg's own tools (the ffmpeg package, installed by scripts/install-deps.sh).

/// Quotes a path for the shell.
inline std::string ShellQuoted(const std::filesystem::path& path) {
    std::string out = "'";
    for (char c : path.string())
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

/// Writes `movie` with FFmpeg's command-line tool from `arguments` (its input and codec options); answers what the
/// tool printed, which is empty when it succeeded.
inline std::string MakeMovieWithFFmpeg(const std::filesystem::path& movie, const std::string& arguments) {
    return CommandOutput("ffmpeg -v error -y " + arguments + " " + ShellQuoted(movie) + " 2>&1");
}

/// A moving test pattern of `size` ("40x30") at `rate` frames a second for `duration` seconds, stored losslessly
/// (PNG frames in a QuickTime file) so that decoded frames compare exactly. Answers as MakeMovieWithFFmpeg does.
inline std::string MakeLosslessPatternMovie(const std::filesystem::path& movie, const std::string& size, int rate,
                                            const std::string& duration) {
    return MakeMovieWithFFmpeg(movie, "-f lavfi -i testsrc2=size=" + size + ":rate=" + std::to_string(rate) +
                                          ":duration=" + duration + " -c:v png -pix_fmt rgb24");
}

/// A movie as MakeLosslessPatternMovie makes it whose container and frame times are whole but none of whose frames
/// decodes: the signature of every stored PNG frame is broken. Answers as MakeMovieWithFFmpeg does, or says that no
/// frame was found to break.
inline std::string MakeUndecodablePatternMovie(const std::filesystem::path& movie, const std::string& size, int rate,
                                               const std::string& duration) {
    if (std::string made = MakeLosslessPatternMovie(movie, size, rate, duration); !made.empty())
        return made;
    std::string bytes;
    {
        std::ifstream in(movie, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    const std::string signature = "\x89PNG";
    bool broken = false;
    for (size_t at = bytes.find(signature); at != std::string::npos; at = bytes.find(signature, at + 1), broken = true)
        bytes[at + 1] = 'X';
    std::ofstream(movie, std::ios::binary | std::ios::trunc) << bytes;
    return broken ? std::string() : "no PNG frame in " + movie.string();
}

/// What ffprobe says of a movie's first video stream and its container, as key → value ("codec_name",
/// "pix_fmt", "width", "height", "nb_read_frames", "color_space", "duration" ...). Frames are counted by decoding.
inline std::map<std::string, std::string> ProbeMovie(const std::filesystem::path& movie) {
    const std::string out = CommandOutput(
        "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
        "stream=codec_name,pix_fmt,width,height,nb_read_frames,color_space,color_primaries,color_transfer,"
        "color_range,codec_tag_string:format=duration,format_name -of default=noprint_wrappers=1 " +
        ShellQuoted(movie) + " 2>/dev/null");
    std::map<std::string, std::string> values;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (const auto eq = line.find('='); eq != std::string::npos)
            values.emplace(line.substr(0, eq), line.substr(eq + 1));
    return values;
}

/// The presentation time of every frame, in seconds, as ffprobe reports them.
inline std::vector<double> ProbeFrameTimes(const std::filesystem::path& movie) {
    const std::string out = CommandOutput("ffprobe -v error -select_streams v:0 -show_entries frame=pts_time "
                                          "-of csv=p=0 " + ShellQuoted(movie) + " 2>/dev/null");
    std::vector<double> times;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty())
            times.push_back(std::stod(line));
    return times;
}

/// Every frame of the movie decoded by FFmpeg's own tools into packed pixels of `pixelFormat` ("rgba", "gray",
/// ...), frames one after the other. Empty when the tool fails.
inline std::vector<uint8_t> DecodeMovieWithFFmpeg(const std::filesystem::path& movie, const std::string& pixelFormat) {
    std::vector<uint8_t> bytes;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(
        popen(("ffmpeg -v error -i " + ShellQuoted(movie) + " -f rawvideo -pix_fmt " + pixelFormat + " - 2>/dev/null")
                  .c_str(),
              "r"),
        pclose);
    uint8_t buffer[65536];
    size_t n;
    while (pipe && (n = fread(buffer, 1, sizeof buffer, pipe.get())) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    return bytes;
}
