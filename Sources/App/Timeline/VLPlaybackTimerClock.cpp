/*
 * Runs each step from a single-shot child timer of its own and counts those still waiting, so
 * cancelAll can find and drop them among its direct children.
 */
#include "VLPlaybackTimerClock.h"

#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>

VLPlaybackTimerClock::VLPlaybackTimerClock(std::function<double()> now, QObject* parent)
    : QObject(parent), now_(std::move(now)) {
    if (!now_)
        now_ = [] {
            return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
        };
}

double VLPlaybackTimerClock::now() const {
    return now_();
}

void VLPlaybackTimerClock::scheduleOneShot(double seconds, std::function<void()> step) {
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    // A delay that is not finite becomes 0, and the rest is held between 0 and one hour: -0.5
    // gives 0 ms, 0.0333 gives 33 ms.
    const double milliseconds = std::isfinite(seconds) ? std::clamp(seconds * 1000.0, 0.0, 3600000.0) : 0.0;
    timer->setInterval(static_cast<int>(std::lround(milliseconds)));
    ++pending_;
    connect(timer, &QTimer::timeout, this, [this, timer, step = std::move(step)] {
        --pending_;
        timer->deleteLater();
        step();
    });
    timer->start();
}

void VLPlaybackTimerClock::cancelAll() {
    for (QTimer* timer : findChildren<QTimer*>(Qt::FindDirectChildrenOnly)) {
        timer->stop();
        delete timer;
    }
    pending_ = 0;
}
