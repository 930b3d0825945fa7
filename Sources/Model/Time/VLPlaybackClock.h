#pragma once
#include <functional>

/// What playback needs of the world outside the model: the time now and a one-shot timer. The user interface
/// gives a clock whose timer fires on its run loop; tests give one they advance by hand, so playback runs
/// without waiting.
class VLPlaybackClock {
public:
    virtual ~VLPlaybackClock() = default;
    /// Seconds on a clock that never goes back; only differences count.
    virtual double now() const = 0;
    /// Calls `step` once, about `seconds` from now, on the main thread.
    virtual void scheduleOneShot(double seconds, std::function<void()> step) = 0;
};

/// The steady clock without a timer: the model has no run loop of its own, so a scheduled step never fires.
class VLSteadyPlaybackClock : public VLPlaybackClock {
public:
    double now() const override;
    void scheduleOneShot(double /*seconds*/, std::function<void()> /*step*/) override {}
};
