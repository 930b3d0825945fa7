#pragma once
#include <chrono>
#include <functional>
#include <optional>

/// Estimates how long a running job still needs from the progress values (0..1) it reports, by extrapolating
/// linearly from the first sample of the current series to the latest one. A sample below the previous one
/// starts a new series.
class YKDurationPredictor {
public:
    using Clock = std::chrono::steady_clock;
    /// `now` supplies the current time; tests pass a fake clock.
    explicit YKDurationPredictor(std::function<Clock::time_point()> now = &Clock::now);

    void reset();
    /// Records a sample, clamped to [0, 1]; NaN is ignored.
    void setProgress(float progress);
    /// Seconds still needed; 0 when there is no estimate yet (fewer than two samples, or no progress).
    double timeToCompletion() const;

    std::optional<Clock::time_point> initialDate() const { return initialDate_; }
    std::optional<Clock::time_point> lastDate() const { return lastDate_; }
    float initialProgress() const { return initialProgress_; }
    float lastProgress() const { return lastProgress_; }

private:
    std::function<Clock::time_point()> now_;
    std::optional<Clock::time_point> initialDate_;
    std::optional<Clock::time_point> lastDate_;
    float initialProgress_ = 0;
    float lastProgress_ = 0;
};
