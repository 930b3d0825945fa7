// The project time: the editing time every view shows and every edit applies to, the time selection of the
// timeline, and the frame rate of the render timebase.
#include "VLDocument.h"

#include "NSUndoManager.h"
#include "VLDocumentNotifications.h"
#include "VLFrameRates.h"
#include "VLModelStrings.h"
#include "VLMorphTarget.h"
#include "VLUndoGroup.h"
#include "YKTimebase.h"

// Navigation, playback and rate changes all pass through here. The time is clamped at 0, snapped
// to the editing timebase, rejected if it is still not an ordinary time, then stored and
// announced. No upper limit is applied against the total duration, and the notification goes out
// even when the time is unchanged.
void VLDocument::setEditingTime(_YKTimeValue time) {
    if (time.special == YKTimeSpecialNegativeInfinity)
        time = YKTimeValueZero;
    if (time.timeValue < 0)
        time.timeValue = 0;
    const std::shared_ptr<YKTimebase> timebase = editingTimebase();
    // A time already on the grid skips the trip through double seconds and stays exact. Others go
    // to the nearest frame: at 25 frames per second 0.07 s is 1.75 frames and becomes frame 2,
    // 0.08 s.
    if (timebase && !timebase->isInTimebase(time))
        time = timebase->timeNearestToSeconds(YKTimeValueGetSeconds(time));
    // An undefined or infinite time (given so, or too far out to snap) has no frame to show or edit: the
    // editing time stays where it is.
    if (time.special != YKTimeSpecialNone && time.special != YKTimeSpecialZero)
        return;
    editingTime_ = time;
    notificationCenter_->postNotificationName(VLDocumentEditingTimeDidChangeNotification, this);
}

double VLDocument::editingTimeInSeconds() const {
    return YKTimeValueGetSeconds(editingTime_);
}

void VLDocument::setEditingTimeInSeconds(double seconds) {
    setEditingTime(editingTimebase()->timeNearestToSeconds(seconds));
}

// Adds the editing timebase's offset to reach document time, then subtracts the other one's. With
// a time of 2 s, an editing offset of 1 s and an `offset` of 0.5 s, the result is the grid time at
// or before 2.5 s. For a null timebase or the editing timebase itself, the time comes back
// unchanged and `offset` is ignored.
_YKTimeValue VLDocument::convertEditingTime(_YKTimeValue time, const std::shared_ptr<YKTimebase>& timebase,
                                            _YKTimeValue offset) const {
    const std::shared_ptr<YKTimebase> editing = editingTimebase();
    if (!timebase || timebase == editing)
        return time;
    const double seconds = YKTimeValueGetSeconds(time) + YKTimeValueGetSeconds(editingTimebaseOffset()) -
                           YKTimeValueGetSeconds(offset);
    return timebase->timeLowerThanOrEqualToSeconds(seconds);
}

_YKTimeValue VLDocument::editingTimeInTimebase(const std::shared_ptr<YKTimebase>& timebase,
                                               _YKTimeValue offset) const {
    return convertEditingTime(editingTime_, timebase, offset);
}

// Snaps the editing time again and collapses the time selection onto it. The editing time goes
// first so that the selection takes the snapped value.
void VLDocument::fixCurrentTime() {
    setEditingTime(editingTime_);
    setTimeSelectionStart(editingTime_);
    setTimeSelectionStop(editingTime_);
}

// The last frame starts before the total duration, not at it: 10 s at 25 frames per second ends
// with the frame at 9.96 s.
_YKTimeValue VLDocument::lastFrameTime() const {
    _YKTimeValue last = YKTimeValueZero;
    // The unbounded grid has a time before 0 too: an empty project has no last frame.
    if (!renderTimebase_->getTimeBefore(last, totalDuration()) || YKT_LT(last, YKTimeValueZero))
        return YKTimeValueZero;
    return last;
}

// The period is never zero after a rate change, because setRenderTimebase and
// changeRenderFramePeriod refuse such periods.
double VLDocument::frameRate() const {
    return 1.0 / YKTimeValueGetSeconds(renderTimebase_->period());
}

void VLDocument::goToBeginning() {
    setEditingTime(YKTimeValueZero);
}

// Goes to the total duration itself, which lies after lastFrameTime().
void VLDocument::goToEnd() {
    setEditingTime(totalDuration());
}

void VLDocument::goToNextKeyframe() {
    if (selectedMorphTarget_)
        setEditingTime(selectedMorphTarget_->timeOfNextKeyframe());
}

void VLDocument::goToPreviousKeyframe() {
    if (selectedMorphTarget_)
        setEditingTime(selectedMorphTarget_->timeOfPreviousKeyframe());
}

void VLDocument::goToNextFrame() {
    _YKTimeValue next = YKTimeValueZero;
    editingTimebase()->getTimeAfter(next, editingTime_);
    setEditingTime(next);
}

// From time 0 an unbounded grid gives a negative time, which setEditingTime clamps, so the editing
// time stays at 0.
void VLDocument::goToPreviousFrame() {
    _YKTimeValue previous = YKTimeValueZero;
    editingTimebase()->getTimeBefore(previous, editingTime_);
    setEditingTime(previous);
}

void VLDocument::extendTimeSelection(_YKTimeValue time) {
    extendTimeSelection(time, timeSelectionStart_, timeSelectionStop_);
}

// Extends the given interval, not the current selection, so a caller that keeps passing the same
// one can also shrink the result. From 2 to 4 s, a time of 6 gives 2 to 6, and a following time of
// 3 gives 2 to 4 again. The shorter overload passes the current selection and can therefore only
// grow it.
void VLDocument::extendTimeSelection(_YKTimeValue time, _YKTimeValue start, _YKTimeValue stop) {
    const _YKTimeValue oldStart = timeSelectionStart_;
    const _YKTimeValue oldStop = timeSelectionStop_;
    timeSelectionStart_ = start;
    timeSelectionStop_ = stop;
    if (YKT_LT(time, start))
        timeSelectionStart_ = time;
    else if (YKT_GT(time, stop))
        timeSelectionStop_ = time;
    // Compared after both ends are set, so one change posts one notification, where the two
    // setters could post two.
    if (YKT_NE(oldStart, timeSelectionStart_) || YKT_NE(oldStop, timeSelectionStop_))
        notificationCenter_->postNotificationName(VLDocumentTimeSelectionDidChangeNotification, this);
}

// Start and stop are not checked against each other. When fixCurrentTime moves past the old stop,
// observers of this notification briefly see a start later than the stop.
void VLDocument::setTimeSelectionStart(_YKTimeValue time) {
    const bool changed = YKT_NE(timeSelectionStart_, time);
    timeSelectionStart_ = time;
    if (changed)
        notificationCenter_->postNotificationName(VLDocumentTimeSelectionDidChangeNotification, this);
}

void VLDocument::setTimeSelectionStop(_YKTimeValue time) {
    const bool changed = YKT_NE(timeSelectionStop_, time);
    timeSelectionStop_ = time;
    if (changed)
        notificationCenter_->postNotificationName(VLDocumentTimeSelectionDidChangeNotification, this);
}

// ---- frame rates ----

uint32_t VLDocument::indexOfSelectedFrameRate() const {
    return VLIndexOfFrameRateForPeriod(renderTimebase_->period());
}

// Replaces the timebase without an undo step and without telling the targets;
// changeRenderFramePeriod does both. Only a periodic timebase with a usable period is accepted,
// which frameRate() needs for its division.
bool VLDocument::setRenderTimebase(std::shared_ptr<YKTimebase> timebase) {
    if (!timebase || timebase->type() != YKTimebase::YKTimebaseTypePeriodic ||
        !VLIsUsableFramePeriod(timebase->period()))
        return false;
    renderTimebase_ = std::move(timebase);
    setEditingTime(editingTime_);
    return true;
}

bool VLDocument::changeRenderFramePeriod(_YKTimeValue period) {
    if (!VLIsUsableFramePeriod(period))
        return false;
    // One step: every time the targets move onto the new frames registers its way back, and so does the rate.
    VLUndoGroup step(undoManager_.get());
    step.setActionName(VLLocalizedString("undo_frame_rate"));
    // Must run before the timebase is replaced, because it captures the current timebase and
    // editing time.
    registerRenderTimebaseUndo();
    std::shared_ptr<YKTimebase> old = renderTimebase_;
    renderTimebase_ = YKTimebase::timebaseWithPeriod(period);
    renderTimebase_->setName(old->name());
    renderTimebaseChanged(old);
    didChange();
    return true;
}

void VLDocument::registerRenderTimebaseUndo() {
    undoManager_->registerUndoWithTarget(this, [this, timebase = renderTimebase_, time = editingTime_] {
        putBackRenderTimebase(timebase, time);
    });
}

// Registers the present state first, so that redo can return to it. The targets are not converted
// here: their own registrations in the same undo step bring their times back, and a second
// conversion would move them again.
void VLDocument::putBackRenderTimebase(const std::shared_ptr<YKTimebase>& timebase, _YKTimeValue editingTime) {
    registerRenderTimebaseUndo();
    renderTimebase_ = timebase;
    invalidateTargetStartTimes();
    // Set after the timebase, so that the recorded time is checked against the grid it came from.
    setEditingTime(editingTime);
    didChange();
}

// Indexes 0 to 10 pick a standard duration and 11 the custom one, reqDur_ / reqScale_ seconds. A
// duration of 40 at scale 1000 gives 25 frames per second. Any other index changes nothing.
bool VLDocument::changeRate(uint32_t index) {
    const auto& durations = VLRenderFrameDurations();
    if (index < durations.size())
        return changeRenderFramePeriod(durations[index]);
    if (index == VLCustomFrameRateIndex && reqScale_ <= uint32_t(INT32_MAX))
        return changeRenderFramePeriod(YKTimeValueMake(static_cast<int32_t>(reqScale_), reqDur_));
    return false;
}

void VLDocument::renderTimebaseChanged(const std::shared_ptr<YKTimebase>& oldTimebase) {
    for (const auto& target : morphTargets_)
        target->renderTimebaseChanged(oldTimebase);
    // Rounds down, where setEditingTime alone would take the nearest frame. Going from 25 to 24
    // frames per second, 0.04 s is 0.96 of a frame and becomes frame 0, not 1. Undo restores the
    // recorded 0.04 s instead of converting back.
    setEditingTime(renderTimebase_->timeLowerThanOrEqualToTime(editingTime_));
}

bool VLDocument::setReqScale(uint32_t scale) {
    // The scale becomes a time value's signed 32-bit scale.
    if (scale == 0 || scale > uint32_t(INT32_MAX))
        return false;
    reqScale_ = scale;
    return true;
}

// Only stores the value; the render rate stays as it is until changeRate is called with the custom
// index.
bool VLDocument::setReqDur(int64_t duration) {
    if (duration <= 0 || duration > VLMaximumCustomFrameDuration)
        return false;
    reqDur_ = duration;
    return true;
}

float VLDocument::reqRate() const {
    return static_cast<float>(reqScale_) / static_cast<float>(reqDur_);
}

// Whole milliseconds make the rate approximate: 29.97 gives 33 ms, and reqRate() then answers
// about 30.3. A refused rate leaves both fields untouched.
bool VLDocument::setReqRate(double rate) {
    const std::optional<int64_t> milliseconds = VLMillisecondFrameDurationForRate(rate);
    if (!milliseconds)
        return false;
    reqDur_ = *milliseconds;
    reqScale_ = 1000;
    return true;
}
