/*
 * Keeps just the first and the latest sample of a series and derives the estimate from those two.
 * Nothing is locked, so use from several threads needs a lock outside.
 */
#include "YKDurationPredictor.h"

#include "YKDebug.h"

#include <algorithm>
#include <cmath>

YKDurationPredictor::YKDurationPredictor(std::function<Clock::time_point()> now) : now_(std::move(now)) {}

void YKDurationPredictor::reset() {
    initialDate_.reset();
    lastDate_.reset();
    initialProgress_ = lastProgress_ = 0;
}

void YKDurationPredictor::setProgress(float progress) {
    // NaN would pass through the clamp and fail the comparison below, starting a series that no
    // later sample could continue.
    if (std::isnan(progress))
        return;
    progress = std::clamp(progress, 0.0f, 1.0f);
    // An equal value continues the series. A drop from 0.5 to 0.1 restarts it, with no estimate
    // until a sample above 0.1 arrives.
    if (initialDate_ && progress >= lastProgress_) {
        lastProgress_ = progress;
        lastDate_ = now_();
        return;
    }
    initialDate_ = now_();
    lastDate_.reset();
    initialProgress_ = lastProgress_ = progress;
}

double YKDurationPredictor::timeToCompletion() const {
    using Seconds = std::chrono::duration<double>;
    if (initialDate_ && lastDate_ && lastProgress_ > initialProgress_) {
        const double sampled = Seconds(*lastDate_ - *initialDate_).count();
        const double elapsed = Seconds(now_() - *initialDate_).count();
        return sampled / (lastProgress_ - initialProgress_) - elapsed;
    }
    YKLogVerbose("missing date or bad progress {} {} {} {}", initialDate_.has_value(), lastDate_.has_value(),
                  initialProgress_, lastProgress_);
    return 0;
}
