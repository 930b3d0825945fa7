#pragma once
#include "PMTexture.h"
#include "QTMovie.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

/// A texture that plays a movie: its timebase is the movie's frame times and its picture the frame a player
/// shows at the texture's time (the last frame starting at or before it; the first before the movie starts,
/// the last at and past its end). Everything else behaves as a still texture.
///
/// The picture stays when the movie is released, so a document whose movie went missing still draws the frame
/// it last showed; the path stays too, so the movie can be found and attached again.
///
/// A texture shows the movie as a player does (upright, at its display shape). One read from a document saved
/// before movies were shown so keeps showing the frames as stored, so the curves drawn on them stay where they
/// were drawn.
class PMMovieTexture : public PMTexture {
public:
    NS_OBJECT_CLASS(PMMovieTexture, PMTexture)

    /// A texture without a movie (as read from an archive, before the movie is attached).
    PMMovieTexture();
    /// A texture showing the movie's first frame; raises like setQTMovie.
    explicit PMMovieTexture(std::shared_ptr<QTMovie> movie);

    /// Attaches the movie: its frame times become the timebase and its frame at the texture's time the picture.
    /// nullptr releases the movie as unloadMovie does. Raises NSInvalidArgumentException with the reader's
    /// reason when that frame cannot be decoded, and changes nothing then.
    void setQTMovie(std::shared_ptr<QTMovie> movie);
    const std::shared_ptr<QTMovie>& movie() const { return movie_; }
    /// Closes the movie file; picture, timebase and path stay.
    void unloadMovie() { movie_.reset(); }
    /// The movie file as an absolute path; empty when no movie was ever attached.
    std::string absoluteMoviePath() const { return moviePath_.string(); }
    /// Records where the movie is expected while it cannot be attached (a document whose movie went missing),
    /// so that the document can still name it when it is saved again. Attaching a movie replaces it.
    void setAbsoluteMoviePath(const std::filesystem::path& path) { moviePath_ = path; }

    bool isMovieTexture() const override { return true; }
    /// Frames a second over the whole movie; 1 without a movie or frames.
    float frameRate() const override;
    /// Shows the movie's frame at `time`. Nothing changes for an undefined time, without a movie, or when the
    /// frame shown is already that one; a frame that cannot be decoded is logged and the previous one kept.
    void setTime(_YKTimeValue time) override;
    _YKTimeValue time() const { return time_; }
    /// Index into the movie's frame times of the picture shown.
    size_t frameIndex() const { return frameIndex_; }
    /// The shape of the frames shown: display for every texture made now, stored for one read from a document
    /// that does not say (it was made when frames were shown as stored).
    QTMovieShape shape() const { return shape_; }

    void encodeWithCoder(NSCoder& coder) const override;
    void initWithCoder(NSCoder& coder) override;

private:
    std::shared_ptr<QTMovie> movie_;
    std::filesystem::path moviePath_;
    _YKTimeValue time_ = YKTimeValueZero;
    size_t frameIndex_ = 0;
    float frameRate_ = 1.0f;
    QTMovieShape shape_ = QTMovieShape::display;
};
