#pragma once
#include "CGGeometry.h"
#include "NSBitmapImageRep.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

/// A time on a movie's own timeline: `value` ticks of 1/`timeScale` second.
struct QTTime {
    int64_t value = 0;
    int32_t timeScale = 1;
};

/// The text callers log, with the file name, when a movie cannot be opened.
inline constexpr const char* QTMovieOpenFailureText = "Could not open file";

/// How a movie's frames are handed out: as a player shows them (stretched by the pixel aspect ratio, mirrored and
/// turned as the movie records), or as the file stores them.
enum class QTMovieShape { display, stored };

/// A movie file opened for reading its first video track: its natural size, its frame times and, one at a time,
/// the frames a player shows at given times, decoded into the program's alpha-first bitmap layout (A R G B, not
/// premultiplied, rows padded to 16 bytes; opaque unless the movie carries alpha). Frames come upright and at the
/// shape a player shows: a phone's movie stored landscape with a rotation of 90 comes out portrait, and PAL
/// 720 x 576 with a pixel aspect of 64:45 comes out 1024 x 576; a movie whose display matrix mirrors it comes out
/// mirrored. High-dynamic-range frames (PQ or HLG, as phones record) are tone-mapped into sRGB as players show
/// them on an ordinary screen. Time zero is the first frame shown: the frames an edit list cuts away (a movie
/// trimmed without re-encoding) are not part of the movie. The file is untrusted: a file
/// that is not a movie, has no video, or claims sizes or frame counts beyond reason is refused at open. Not
/// thread-safe: one thread uses a movie at a time.
class QTMovie {
public:
    ~QTMovie();
    QTMovie(const QTMovie&) = delete;
    QTMovie& operator=(const QTMovie&) = delete;

    /// The movie, or nullptr with "Could not open file: <path> (<reason>)" in *error.
    static std::shared_ptr<QTMovie> movieWithFile(const std::filesystem::path& path, std::string* error = nullptr);
    /// Whether movieWithFile would open the file.
    static bool canInitWithFile(const std::filesystem::path& path);
    /// Whether the file's first bytes are those of a movie container the reader opens, whatever its name says. A
    /// quick look, no proof: a file that passes may still hold no video (a still picture in the same container).
    static bool fileLooksLikeMovie(const std::filesystem::path& path);

    const std::filesystem::path& fileName() const { return fileName_; }
    /// Size in pixels as the movie is shown: the stored size stretched by its pixel aspect ratio (in width), then
    /// turned by its rotation. The size of its frames in QTMovieShape::display.
    CGSize naturalSize() const { return naturalSize_; }
    /// Size in pixels as the file stores the frames. The size of its frames in QTMovieShape::stored.
    CGSize storedSize() const { return storedSize_; }
    /// The turn a player gives the stored frames, clockwise in degrees: 0, 90, 180 or 270.
    int rotation() const { return rotation_; }
    /// Whether a player shows the stored frames mirrored left to right before turning them (a display matrix that
    /// is a mirror, as a front camera or an editor's flip records it).
    bool mirrored() const { return mirrored_; }
    /// Whether the file holds sound beside its video (the program shows only the video).
    bool hasSound() const { return hasSound_; }
    /// The timebase of the frame times: ticks per second of the video track.
    int32_t timeScale() const { return timeScale_; }
    /// Presentation times of the frames in ticks of timeScale(), first frame at 0, in ascending order.
    const std::vector<int64_t>& frameTimes() const { return frameTimes_; }
    /// From time zero until the last frame ends.
    QTTime duration() const { return {duration_, timeScale_}; }

    /// Index into frameTimes() of the frame a player shows at `time`: the last frame that starts at or before it;
    /// the first frame before the movie starts, the last one at and past its end.
    size_t frameIndexAtTime(QTTime time) const;
    /// That frame decoded in `shape`, or nullptr with the reason in *error when it cannot be decoded. Decoding
    /// forward from the previous frame is cheap; other times seek. `reuse` is written into when it has the frame's
    /// layout.
    std::shared_ptr<NSBitmapImageRep> frameImageAtTime(QTTime time, std::string* error = nullptr,
                                                       std::shared_ptr<NSBitmapImageRep> reuse = nullptr,
                                                       QTMovieShape shape = QTMovieShape::display);
    /// The frame at time zero, as a player shows it.
    std::shared_ptr<NSBitmapImageRep> posterImage(std::string* error = nullptr);

private:
    struct Decoder;
    QTMovie();

    std::filesystem::path fileName_;
    CGSize naturalSize_{};
    CGSize storedSize_{};
    int displayWidth_ = 0; // the stored width stretched by the pixel aspect ratio, before the turn
    int rotation_ = 0;
    bool mirrored_ = false;
    bool hasSound_ = false;
    int32_t timeScale_ = 1;
    int64_t duration_ = 0;
    std::vector<int64_t> frameTimes_;
    std::unique_ptr<Decoder> decoder_;
};
