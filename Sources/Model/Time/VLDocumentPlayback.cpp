// Playback: a chain of one-shot steps, each of which sets the editing time to where the clock says the
// project is and schedules the next one a frame later.
#include "VLDocument.h"

#include "VLPlaybackClock.h"
#include "YKTimebase.h"

#include <cmath>

void VLDocument::setPlaybackClock(std::shared_ptr<VLPlaybackClock> clock) {
    playbackClock_ = clock ? std::move(clock) : std::make_shared<VLSteadyPlaybackClock>();
}

void VLDocument::setPlaying(bool playing) {
    if (playing && playDataMustStop_) {
        playDataPlayDate_ = playbackClock_->now();
        playDataStartPlayTime_ = static_cast<float>(editingTimeInSeconds());
        playDataLastComputationTime_ = 0;
        playDataMustStop_ = false;
        incrementGlobalTime();
    } else if (!playing && !playDataMustStop_) {
        playDataMustStop_ = true;
    }
}

void VLDocument::incrementGlobalTime() {
    if (playDataMustStop_)
        return;
    VLPlaybackClock& clock = *playbackClock_;
    const auto duration = static_cast<float>(totalDurationInSeconds());
    const double stepStart = clock.now();
    const auto elapsed = static_cast<float>(stepStart - playDataPlayDate_);
    // The previous step's own duration is added so that the frame shows the time at which it will appear.
    auto time = static_cast<float>(playDataStartPlayTime_ + std::pow(2.0, double(playbackSpeed_)) *
                                                                double(playDataLastComputationTime_ + elapsed));
    if (time > duration) {
        playDataStartPlayTime_ = 0;
        playDataPlayDate_ = clock.now();
        time = 0;
    }
    // The timer may outlive the document (a clock shared with others): the step then finds it gone and does
    // nothing. Only the step scheduled last may go on: one left pending by a stop that was followed by a start
    // before it fired would otherwise run a second chain beside the new one.
    const uint64_t step = ++playbackStep_;
    clock.scheduleOneShot(1.0 / frameRate(), [this, step, alive = std::weak_ptr<const bool>(lifetime_)] {
        if (alive.lock() && step == playbackStep_)
            incrementGlobalTime();
    });
    setEditingTime(renderTimebase_->timeNearestToSeconds(time));
    playDataLastComputationTime_ = static_cast<float>(clock.now() - stepStart);
}
