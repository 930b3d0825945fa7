#pragma once
#include "VLPlaybackClock.h"

#include <QObject>

#include <functional>

/// Playback's clock in the running program: the time comes from an injectable source (the steady clock unless a
/// test gives its own) and each step fires from a single-shot precise timer on the main loop. The timers belong
/// to this object: once it is gone, no step that was pending fires.
class VLPlaybackTimerClock : public QObject, public VLPlaybackClock {
    Q_OBJECT
public:
    explicit VLPlaybackTimerClock(std::function<double()> now = {}, QObject* parent = nullptr);

    double now() const override;
    void scheduleOneShot(double seconds, std::function<void()> step) override;
    /// Steps scheduled and not fired yet.
    int pendingSteps() const { return pending_; }
    /// Drops every pending step unfired (the document is closing).
    void cancelAll();

private:
    std::function<double()> now_;
    int pending_ = 0;
};
