// Keyframe storage, lookups and evaluation of the keyframed channel. Editing and undo are in
// YKKeyFramedChannelEditing.cpp, the queries of the curve editor in YKKeyFramedChannelQueries.cpp and the
// archive form in YKKeyFramedChannelArchiving.cpp.
#include "YKKeyFramedChannel.h"

#include <typeinfo>

namespace {
// Narrows to float, so keys that differ as time values may share the same float seconds; exact
// matching therefore goes through keys_, not keySeconds_.
float secondsOf(_YKTimeValue time) {
    return static_cast<float>(YKTimeValueGetSeconds(time));
}
} // namespace

YKKeyFramedChannel::YKKeyFramedChannel(std::string name) : YKChannel(std::move(name)) {}

YKKeyFramedChannel::~YKKeyFramedChannel() = default;

// The cast below is unchecked, so `other` must really be a YKKeyFramedChannel. The saved lists are
// copied too, so the copy also holds the snapshot that startManipulating took.
bool YKKeyFramedChannel::initWithChannel(const YKChannel& other) {
    if (!YKChannel::initWithChannel(other))
        return false;
    const auto& source = static_cast<const YKKeyFramedChannel&>(other);
    values_ = source.values_;
    hermiteValues_ = source.hermiteValues_;
    keys_ = source.keys_;
    keySeconds_ = source.keySeconds_;
    savedValues_ = source.savedValues_;
    savedKeys_ = source.savedKeys_;
    savedHermiteValues_ = source.savedHermiteValues_;
    mode_ = source.mode_;
    repeat_ = source.repeat_;
    return true;
}

std::shared_ptr<YKChannel> YKKeyFramedChannel::copy() const {
    return channelWithChannel<YKKeyFramedChannel>(*this);
}

// One count, keys_.size(), covers all three pointers, so the lists must have equal lengths
// whenever this is called.
YKKeyframeTrack YKKeyFramedChannel::track() const {
    return {keySeconds_.data(), values_.data(), hermiteValues_.data(), keys_.size(), mode_, repeat_};
}

float YKKeyFramedChannel::valueForTime(const YKTime& time) const {
    return valueForSeconds(time.time());
}

int64_t YKKeyFramedChannel::keyframeIndexPrecedingTime(const YKTime& time) const {
    return YKKeyframeIndexPrecedingSeconds(keySeconds_.data(), keySeconds_.size(), time.time());
}

// Compares exact time values, whereas keyframeIndexPrecedingTime compares float seconds. With keys
// 0, 1 and 2, time 1 stops the scan at `after` = 2 and gives (1, 2).
YKKeyFramedChannel::Keys YKKeyFramedChannel::boundingKeyframesForTime(const YKTime& time) const {
    if (keys_.empty())
        return {};
    size_t after = 0;
    while (after < keys_.size() && YKTimeValueCompare(keys_[after], time.timeValue()) != 1)
        ++after;
    if (after == keys_.size())
        return {keyObject(after - 1), keyObject(after - 1)};
    // Must be ruled out before the last return, where `after - 1` would wrap around.
    if (after == 0)
        return {keyObject(0), keyObject(0)};
    return {keyObject(after - 1), keyObject(after)};
}

size_t YKKeyFramedChannel::indexOf(_YKTimeValue time) const {
    for (size_t i = 0; i < keys_.size(); ++i)
        if (YKT_EQ(keys_[i], time))
            return i;
    return YKKeyframeNotFound;
}

std::shared_ptr<YKTime> YKKeyFramedChannel::keyObject(size_t index) const {
    return YKTime::timeWithTimeValue(keys_[index]);
}

// Keeps the four lists parallel. The caller picks an index (0 to the count) that keeps the keys
// sorted, and handles undo, cache and notification itself.
void YKKeyFramedChannel::insertKeyframe(size_t index, float value, const _TDHermiteParam& param, _YKTimeValue time) {
    keys_.insert(keys_.begin() + static_cast<std::ptrdiff_t>(index), time);
    keySeconds_.insert(keySeconds_.begin() + static_cast<std::ptrdiff_t>(index), secondsOf(time));
    values_.insert(values_.begin() + static_cast<std::ptrdiff_t>(index), value);
    hermiteValues_.insert(hermiteValues_.begin() + static_cast<std::ptrdiff_t>(index), param);
}

// The index must be below the count; all four lists shrink together.
void YKKeyFramedChannel::eraseKeyframe(size_t index) {
    keys_.erase(keys_.begin() + static_cast<std::ptrdiff_t>(index));
    keySeconds_.erase(keySeconds_.begin() + static_cast<std::ptrdiff_t>(index));
    values_.erase(values_.begin() + static_cast<std::ptrdiff_t>(index));
    hermiteValues_.erase(hermiteValues_.begin() + static_cast<std::ptrdiff_t>(index));
}

// Leaves mode, repeat and the saved lists alone, which stopManipulating relies on when it empties
// the channel before restoring the snapshot.
void YKKeyFramedChannel::clearKeyframes() {
    keys_.clear();
    keySeconds_.clear();
    values_.clear();
    hermiteValues_.clear();
}
