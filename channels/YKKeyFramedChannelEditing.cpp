// Editing of keyframed channels. Each edit registers its inverse with the owner's undo manager unless a
// manipulation bracket is open; the bracket registers the net change when it stops.
#include "YKKeyFramedChannel.h"

#include "NSException.h"
#include "NSUndoManager.h"

#include <algorithm>

namespace {
// Turns stored time values back into the objects that setValuesHermiteValuesForKeyframes takes;
// undo actions and the manipulation bracket keep keys as plain values.
YKKeyFramedChannel::Keys timeObjectsOf(const std::vector<_YKTimeValue>& values) {
    YKKeyFramedChannel::Keys times;
    times.reserve(values.size());
    for (const _YKTimeValue& value : values)
        times.push_back(YKTime::timeWithTimeValue(value));
    return times;
}
} // namespace

void YKKeyFramedChannel::setValue(float value, const YKTime& time) {
    setValueForKeyframe(value, time);
}

// On an existing keyframe this also resets tension, bias and continuity to 0. To keep them, pass
// the current record to setValueHermiteValueForKeyframe.
void YKKeyFramedChannel::setValueForKeyframe(float value, const YKTime& time) {
    setValueHermiteValueForKeyframe(value, hermiteData(), time);
}

// The edit that the other setters end in. It registers the inverse before touching the lists: the
// old value and record for an existing key, a removal for a new one. The inverse runs through
// these same public methods, so undoing registers its own inverse, which serves as the redo.
void YKKeyFramedChannel::setValueHermiteValueForKeyframe(float value, const _TDHermiteParam& param,
                                                         const YKTime& time) {
    YKChannel::setValue(value, time);
    const bool manipulating = isManipulating();
    const _YKTimeValue t = time.timeValue();
    auto self = retainedSelf<YKKeyFramedChannel>();

    const size_t existing = indexOf(t);
    if (existing != YKKeyframeNotFound) {
        if (!manipulating) {
            // Read before the overwrite below; the undo action captures these copies by value.
            const float oldValue = values_[existing];
            const _TDHermiteParam oldParam = hermiteValues_[existing];
            registerUndo([self, oldValue, oldParam, t] {
                self->setValueHermiteValueForKeyframe(oldValue, oldParam, YKTime(t));
            });
        }
        values_[existing] = value;
        hermiteValues_[existing] = param;
    } else {
        if (!manipulating)
            registerUndo([self, t] { self->removeValueForKeyframe(YKTime(t)); });
        // Before the first key the new one goes first; at or after the last it goes last; otherwise before
        // the first key that comes after it.
        size_t after = 0;
        // With keys 0, 1 and 2 and a new time 1.5, the scan stops at key 2, so the new key goes in
        // at index 2.
        while (after < keys_.size() && YKTimeValueCompare(keys_[after], t) != 1)
            ++after;
        size_t index = after;
        // The two ends are decided by comparing with the nearest end key. For keys 0 and 1 and
        // time 2, `after` is 2, `bound` is 1 and the comparison gives -1, so the index is 2. An
        // empty channel skips this and uses 0.
        if (!keys_.empty() && (after == 0 || after == keys_.size())) {
            const size_t bound = after == 0 ? 0 : keys_.size() - 1;
            index = YKTimeValueCompare(keys_[bound], t) == -1 ? keys_.size() : 0;
        }
        insertKeyframe(index, value, param, t);
    }
    didChange();
}

// Adds or replaces only; keys not in `times` stay, so callers that want an exact set empty the
// channel first. Null times are skipped. Outside a bracket each key registers its own undo action.
void YKKeyFramedChannel::setValuesHermiteValuesForKeyframes(const std::vector<float>& values,
                                                            const std::vector<_TDHermiteParam>& params,
                                                            const Keys& times) {
    const size_t count = std::min({values.size(), params.size(), times.size()});
    for (size_t k = 0; k < count; ++k)
        if (times[k])
            setValueHermiteValueForKeyframe(values[k], params[k], *times[k]);
    invalidate();
}

void YKKeyFramedChannel::modifyHermiteValue(const std::vector<uint8_t>& record, const YKTime& time) {
    // The length check raises before the key is looked up, so a bad record raises even for a time
    // that is no keyframe.
    const _TDHermiteParam param = YKHermiteParamFromBytes(record);
    modifyHermiteParam(&param, time);
}

void YKKeyFramedChannel::modifyHermiteParam(const _TDHermiteParam* param, const YKTime& time) {
    const size_t index = indexOf(time.timeValue());
    if (!param || index == YKKeyframeNotFound)
        return;
    if (!isManipulating()) {
        auto self = retainedSelf<YKKeyFramedChannel>();
        const _TDHermiteParam old = hermiteValues_[index];
        const _YKTimeValue t = time.timeValue();
        // `old` is the closure's own copy, so its address is valid while the action runs.
        registerUndo([self, old, t] { self->modifyHermiteParam(&old, YKTime(t)); });
    }
    hermiteValues_[index] = *param;
    // The key values stay the same but the curve between them can change, so a cached value may no
    // longer hold.
    invalidate();
    didChange();
}

void YKKeyFramedChannel::removeValueForKeyframe(const YKTime& time) {
    const size_t index = indexOf(time.timeValue());
    if (index == YKKeyframeNotFound)
        return;
    if (!isManipulating()) {
        auto self = retainedSelf<YKKeyFramedChannel>();
        const float oldValue = values_[index];
        const _TDHermiteParam oldParam = hermiteValues_[index];
        // Taken from the stored key, not the argument, and before the erase, so undo puts back the
        // very time value that was held.
        const _YKTimeValue t = keys_[index];
        registerUndo(
            [self, oldValue, oldParam, t] { self->setValueHermiteValueForKeyframe(oldValue, oldParam, YKTime(t)); });
    }
    eraseKeyframe(index);
    invalidate();
    didChange();
}

void YKKeyFramedChannel::removeValuesForKeyframes(const Keys& times) {
    for (const auto& time : times)
        if (time)
            removeValueForKeyframe(*time);
}

void YKKeyFramedChannel::removeAllKeyframes() {
    if (!isManipulating()) {
        auto self = retainedSelf<YKKeyFramedChannel>();
        // The closure owns copies of the three lists, as the members are cleared next. Refilling
        // does not remove other keys, so it relies on undo running in reverse order, when later
        // additions are already gone.
        registerUndo([self, values = values_, params = hermiteValues_, keys = keys_] {
            self->setValuesHermiteValuesForKeyframes(values, params, timeObjectsOf(keys));
        });
    }
    clearKeyframes();
    // No notification (callers refill the channel at once), but the cached value no longer holds.
    invalidate();
}

void YKKeyFramedChannel::setValuesFromKeyFramedChannel(const YKKeyFramedChannel* other) {
    if (other == this)
        return;
    // Copies first: removing our keys must not disturb the lists we are about to read.
    const std::vector<float> values = other ? other->values_ : std::vector<float>();
    const std::vector<_TDHermiteParam> params = other ? other->hermiteValues_ : std::vector<_TDHermiteParam>();
    const Keys times = other ? timeObjectsOf(other->keys_) : Keys();
    // Also registers the undo that brings the old keys back; each key added afterwards registers
    // its own removal.
    removeAllKeyframes();
    if (other)
        setValuesHermiteValuesForKeyframes(values, params, times);
}

// The snapshot has to be taken before the first edit of the bracket, because edits made inside it
// register no undo.
void YKKeyFramedChannel::startManipulating() {
    savedKeys_ = keys_;
    savedValues_ = values_;
    savedHermiteValues_ = hermiteValues_;
    YKChannel::startManipulating();
}

void YKKeyFramedChannel::stopManipulating() {
    // The four-iterator form also compares lengths, so an added or removed key counts as a change.
    const bool keysUnchanged = std::equal(keys_.begin(), keys_.end(), savedKeys_.begin(), savedKeys_.end(),
                                          [](const _YKTimeValue& a, const _YKTimeValue& b) { return YKT_EQ(a, b); });
    // A key dragged away and back to its old time and value leaves nothing to undo, so the bracket
    // just closes.
    if (keysUnchanged && values_ == savedValues_) {
        YKChannel::stopManipulating();
        return;
    }
    // Copies of the final state, needed because the lists are emptied and refilled twice below.
    const std::vector<float> values = values_;
    const std::vector<_TDHermiteParam> params = hermiteValues_;
    const Keys keys = timeObjectsOf(keys_);

    // Put the state of the start back without registering anything, then make the net change again with
    // registration on: undoing that one step returns to the start.
    removeAllKeyframes();
    // Must run before the bracket closes: while isManipulating() holds, these edits register no
    // undo.
    setValuesHermiteValuesForKeyframes(savedValues_, savedHermiteValues_, timeObjectsOf(savedKeys_));
    YKChannel::stopManipulating();

    NSUndoManager* manager = undoManager();
    // Groups the removal and the additions: a result of three keys registers four actions, undone
    // together in reverse, new keys out first and then the old lists back in.
    if (manager)
        manager->beginUndoGrouping();
    removeAllKeyframes();
    setValuesHermiteValuesForKeyframes(values, params, keys);
    if (manager)
        manager->endUndoGrouping();
}

// The order is fixed by the table in setFromTemplate, which is indexed by position in this list;
// add or move entries in both.
const std::vector<std::string>& YKKeyFramedChannel::templateNames() {
    static const std::vector<std::string> names{"Zero",       "One",     "Linear",    "Smooth", "Accelerate",
                                                "Decelerate", "Springy", "Overshoot", "Hat",    "Discrete"};
    return names;
}

void YKKeyFramedChannel::setFromTemplate(const std::string& name) {
    struct Point {
        float time, value;
    };
    // Row i belongs to name i: "Hat" is at index 8 and gives (0, 0), (0.5, 1), (1, 0). Times and
    // values are plain seconds and channel values.
    static const std::vector<std::vector<Point>> keyframes{
        {{0, 0}},
        {{0, 1}},
        {{0, 0}, {1, 1}},
        {{0, 0}, {0.3f, 0.2f}, {0.7f, 0.8f}, {1, 1}},
        {{0, 0}, {0.6f, 0.3f}, {1, 1}},
        {{0, 0}, {0.4f, 0.7f}, {1, 1}},
        {{0, 0},
         {0.15f, 0.5f},
         {0.3f, 0.2f},
         {0.45f, 0.7f},
         {0.6f, 0.4f},
         {0.75f, 0.9f},
         {0.9f, 0.7f},
         {0.95f, 0.92f},
         {1, 1}},
        {{0, 0}, {0.3f, -0.2f}, {0.7f, 1.2f}, {1, 1}},
        {{0, 0}, {0.5f, 1}, {1, 0}},
        {{0, 0}, {0.45f, 0.2f}, {0.55f, 0.8f}, {1, 1}},
    };
    const auto& names = templateNames();
    const auto found = std::find(names.begin(), names.end(), name);
    if (found == names.end())
        return;
    // Reached only once the name is known, so a wrong name cannot empty the channel. Each key then
    // gets the default record through setValueForKeyframe.
    removeAllKeyframes();
    for (const Point& key : keyframes[static_cast<size_t>(found - names.begin())])
        setValueForKeyframe(key.value, *YKTime::timeWithReal(key.time));
}
