/*
 * Turns a time on the texture's clock into a decoded movie frame. Attaching a movie and moving the
 * time both map the time onto the movie's timeline and decode before replacing the picture, so a
 * frame that cannot be decoded leaves the old one showing. The shape read from the archive goes
 * into each decode, so it has to be restored before the movie is attached.
 */
#include "PMMovieTexture.h"

#include "NSCoder.h"
#include "NSException.h"
#include "QTMovie.h"
#include "YKDebug.h"
#include "YKTimebase.h"

#include <system_error>

namespace {
const NSClassRegistration<PMMovieTexture> registration("PMMovieTexture");

/// Present (and true) in the archive of a texture that shows its movie at the display shape.
constexpr const char* kDisplayShapeKey = "PMMovieTexture_displayShape";

// The texture's time on the movie's own timeline; false for a time that names no instant.
bool movieTimeFor(_YKTimeValue time, const QTMovie& movie, QTTime& out) {
    switch (time.special) {
    case YKTimeSpecialNone:
        if (time.timeScale <= 0)
            return false;
        out = {time.timeValue, time.timeScale};
        return true;
    case YKTimeSpecialZero:
        out = {0, 1};
        return true;
    // One second before the start, which the movie answers with its first frame; the opposite
    // infinity becomes the duration, answered with the last.
    case YKTimeSpecialNegativeInfinity:
        out = {-1, 1};
        return true;
    case YKTimeSpecialPositiveInfinity:
        out = movie.duration();
        return true;
    default:
        return false;
    }
}

std::shared_ptr<YKTimebase> timebaseOfFrames(const QTMovie& movie) {
    auto timebase = std::make_shared<YKTimebase>();
    for (int64_t t : movie.frameTimes())
        timebase->appendTime(YKTimeValueMake(movie.timeScale(), t));
    return timebase;
}
} // namespace

PMMovieTexture::PMMovieTexture() = default;

PMMovieTexture::PMMovieTexture(std::shared_ptr<QTMovie> movie) {
    setQTMovie(std::move(movie));
}

void PMMovieTexture::setQTMovie(std::shared_ptr<QTMovie> movie) {
    if (!movie) {
        unloadMovie();
        return;
    }
    QTTime at{};
    if (!movieTimeFor(time_, *movie, at))
        at = {0, 1};
    std::string error;
    auto frame = movie->frameImageAtTime(at, &error, nullptr, shape_);
    if (!frame)
        NSException::raise(NSInvalidArgumentException, movie->fileName().string() + ": " + error);
    // Built before the first member changes, so an exception while reading the frame times leaves
    // the texture as it was.
    auto timebase = timebaseOfFrames(*movie);
    setImageRep(std::move(frame));
    setTimebase(std::move(timebase));
    frameIndex_ = movie->frameIndexAtTime(at);
    // 48 frames over 1200 ticks at 600 ticks a second last 2 seconds, giving a rate of 24; a movie
    // without length gets 1.
    const double seconds = double(movie->duration().value) / double(movie->timeScale());
    frameRate_ = seconds > 0 ? float(double(movie->frameTimes().size()) / seconds) : 1.0f;
    std::error_code ec;
    moviePath_ = std::filesystem::absolute(movie->fileName(), ec);
    if (ec)
        moviePath_ = movie->fileName();
    movie_ = std::move(movie);
}

float PMMovieTexture::frameRate() const {
    return frameRate_;
}

void PMMovieTexture::setTime(_YKTimeValue time) {
    QTTime at{};
    if (!movie_ || !movieTimeFor(time, *movie_, at))
        return;
    // Kept even if the picture stays: a failed decode leaves frameIndex_ at the old frame, so the
    // next call for the new one tries again.
    time_ = time;
    const size_t index = movie_->frameIndexAtTime(at);
    if (index == frameIndex_ && imageRep())
        return;
    std::string error;
    auto frame = movie_->frameImageAtTime(at, &error, nullptr, shape_);
    if (!frame) {
        YKLogError("Could not decode the frame of {} at {}/{}: {}", moviePath_.string(), at.value, at.timeScale,
                   error);
        return;
    }
    setImageRep(std::move(frame));
    frameIndex_ = index;
}

void PMMovieTexture::encodeWithCoder(NSCoder& coder) const {
    PMTexture::encodeWithCoder(coder);
    coder.encodeBool(shape_ == QTMovieShape::display, kDisplayShapeKey);
}

void PMMovieTexture::initWithCoder(NSCoder& coder) {
    PMTexture::initWithCoder(coder);
    // An archive without the key, or without keys at all, means frames as stored.
    const bool display = coder.allowsKeyedCoding() && coder.containsValueForKey(kDisplayShapeKey) &&
                         coder.decodeBool(kDisplayShapeKey);
    shape_ = display ? QTMovieShape::display : QTMovieShape::stored;
}
