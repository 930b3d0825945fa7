// Read-only questions about a keyframed channel's keys, mostly asked by the curve editor.
#include "YKKeyFramedChannel.h"

#include "YKChannelsLocalization.h"

#include <algorithm>
#include <cmath>
#include <limits>

YKKeyFramedChannel::Keys YKKeyFramedChannel::allKeyframes() const {
    Keys keys;
    keys.reserve(keys_.size());
    for (size_t i = 0; i < keys_.size(); ++i)
        keys.push_back(keyObject(i));
    return keys;
}

std::shared_ptr<YKTime> YKKeyFramedChannel::keyframeAtIndex(size_t index) const {
    return index < keys_.size() ? keyObject(index) : nullptr;
}

std::shared_ptr<YKTime> YKKeyFramedChannel::firstKeyframe() const {
    return keys_.empty() ? nullptr : keyObject(0);
}

std::shared_ptr<YKTime> YKKeyFramedChannel::lastKeyframe() const {
    return keys_.empty() ? nullptr : keyObject(keys_.size() - 1);
}

// Compares the float seconds rather than the exact times. A start greater than the end matches
// nothing.
YKKeyFramedChannel::Keys YKKeyFramedChannel::keyframesBetweenStartAndEnd(float start, float end) const {
    Keys keys;
    for (size_t i = 0; i < keys_.size(); ++i)
        if (start <= keySeconds_[i] && keySeconds_[i] <= end)
            keys.push_back(keyObject(i));
    return keys;
}

size_t YKKeyFramedChannel::indexOfKeyframe(const YKTime& time) const {
    return indexOf(time.timeValue());
}

// 0 can also be a real key value, so compare the index with keyframeCount() where the difference
// matters.
float YKKeyFramedChannel::valueForKeyframeAtIndex(size_t index) const {
    return index < values_.size() ? values_[index] : 0.0f;
}

// Returns the stored value only on an exact key match; it does not evaluate the curve between
// keys, as valueForTime does.
float YKKeyFramedChannel::valueForKeyframe(const YKTime& time) const {
    const size_t index = indexOf(time.timeValue());
    return index == YKKeyframeNotFound ? 0.0f : values_[index];
}

std::optional<_TDHermiteParam> YKKeyFramedChannel::hermiteValueForKeyframe(const YKTime& time) const {
    const size_t index = indexOf(time.timeValue());
    if (index == YKKeyframeNotFound)
        return std::nullopt;
    return hermiteValues_[index];
}

// Null times and times that are no keyframe give 0 instead of being skipped, so result i belongs
// to time i.
std::vector<float> YKKeyFramedChannel::valuesForKeyframes(const Keys& times) const {
    std::vector<float> values;
    values.reserve(times.size());
    for (const auto& time : times)
        values.push_back(time ? valueForKeyframe(*time) : 0.0f);
    return values;
}

std::vector<_TDHermiteParam> YKKeyFramedChannel::hermiteValuesForKeyframes(const Keys& times) const {
    // One record per time, so the list stays parallel to the times even for a time that is no keyframe.
    std::vector<_TDHermiteParam> params;
    params.reserve(times.size());
    for (const auto& time : times)
        params.push_back(time ? hermiteValueForKeyframe(*time).value_or(hermiteData()) : hermiteData());
    return params;
}

_YKRect YKKeyFramedChannel::boundingRect() const {
    // The time range 0..10 stays for an empty channel, a single key, or keys less than 1e-6
    // seconds apart; a lone key at 5 still gives x 0 and width 10.
    _YKRect rect{0, 0, 10, 0};
    if (!keys_.empty()) {
        const double width = static_cast<double>(keySeconds_.back() - keySeconds_.front());
        if (std::fabs(width) >= 1e-6) {
            rect.x = keySeconds_.front();
            rect.width = width;
        }
    }
    // Starting both at 0 puts 0 in the span: evaluated values 2 and 5 give y 0 and height 5. The
    // curve is sampled at the key times only, so an overshoot between keys does not enlarge the
    // rectangle.
    float lo = 0, hi = 0;
    for (float seconds : keySeconds_) {
        const float v = valueForSeconds(seconds);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    const double height = static_cast<double>(hi) - lo;
    if (std::fabs(height) < 1e-6) {
        rect.y = -1;
        rect.height = 2;
    } else {
        rect.y = lo;
        rect.height = height;
    }
    return rect;
}

// Converts the bottom and top edges and subtracts, rather than converting the height, so a
// constant offset in the conversion cancels out. x and width stay in seconds.
_YKRect YKKeyFramedChannel::boundingRectInUserUnit() const {
    _YKRect rect = boundingRect();
    const double y = convertValueToUserUnit(static_cast<float>(rect.y));
    const double top = convertValueToUserUnit(static_cast<float>(rect.y + rect.height));
    rect.y = y;
    rect.height = top - y;
    return rect;
}

// Tests the stored key values, while boundingRect samples the evaluated curve. A negative width or
// height matches nothing.
YKKeyFramedChannel::Keys YKKeyFramedChannel::keyframesForBoundingRect(const _YKRect& rect) const {
    Keys keys;
    for (size_t i = 0; i < keys_.size(); ++i) {
        const double t = keySeconds_[i];
        const double v = values_[i];
        if (t >= rect.x && t <= rect.x + rect.width && v >= rect.y && v <= rect.y + rect.height)
            keys.push_back(keyObject(i));
    }
    return keys;
}

// Only gaps between a selected key and an unselected neighbour limit the move. With keys 0, 1, 3
// and 7 and a selection of 1 and 3, the gap 0 to 1 gives lowest -1 and the gap 3 to 7 gives
// highest 4; the gap of 2 inside the selection is ignored.
_TDKeyMoveRange YKKeyFramedChannel::moveRangeForSelectedKeyframes(const Keys& selection) const {
    if (selection.empty() || keys_.empty())
        return {0, 0};
    // Matches by time value, so the selection may be in any order; null entries and times that are
    // no key have no effect.
    auto isSelected = [&](size_t i) {
        return std::any_of(selection.begin(), selection.end(),
                           [&](const auto& key) { return key && YKT_EQ(key->timeValue(), keys_[i]); });
    };
    // A side with no such neighbour keeps its extreme: selecting all keys leaves both directions
    // unlimited.
    float lo = std::numeric_limits<float>::lowest();
    float hi = std::numeric_limits<float>::max();
    bool previousSelected = isSelected(0);
    for (size_t i = 1; i < keys_.size(); ++i) {
        const bool selected = isSelected(i);
        const float gap = keySeconds_[i] - keySeconds_[i - 1];
        if (!previousSelected && selected)
            lo = std::max(lo, -gap);
        if (previousSelected && !selected)
            hi = std::min(hi, gap);
        previousSelected = selected;
    }
    return {lo, hi};
}

// Same order as templateNames. These are for display; setFromTemplate matches the unlocalized
// names, so map a choice back by index.
std::vector<std::string> YKKeyFramedChannel::localiazedTemplateNames() {
    std::vector<std::string> names;
    for (const std::string& name : templateNames())
        names.push_back(YKChannelsLocalizedString(name));
    return names;
}
