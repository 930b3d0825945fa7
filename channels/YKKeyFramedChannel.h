#pragma once
#include "YKChannel.h"
#include "YKHermiteParam.h"
#include "YKKeyframeEvaluation.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

/// Time offsets (seconds) by which a selection of keyframes may move: moving every selected key by an offset
/// strictly between `lowest` and `highest` keeps the key order.
struct _TDKeyMoveRange {
    float lowest;
    float highest;
};

/// A rectangle in time and value: x the start time, y the lowest value, width the duration, height the span.
struct _YKRect {
    double x, y, width, height;
};

/// Answer of the index lookups for a time that is no keyframe.
inline constexpr size_t YKKeyframeNotFound = static_cast<size_t>(-1);

/// The pasteboard type of a copied keyframed channel; the data is the channel's keyed archive.
inline constexpr const char* YKKeyframedChannelPBoardType = "YKKeyframedChannelPBoardType";

/// A channel defined by keyframes: a time-sorted list of (time, value, tension/bias/continuity record),
/// evaluated by step, linear or Hermite interpolation with optional loop or ping-pong repeat. Every edit
/// registers its undo with the owner's undo manager, except inside a manipulation bracket, whose net change
/// becomes one undo step when it stops.
class YKKeyFramedChannel : public YKChannel {
public:
    NS_OBJECT_CLASS(YKKeyFramedChannel, YKChannel)
    using Keys = std::vector<std::shared_ptr<YKTime>>;

    explicit YKKeyFramedChannel(std::string name = "no name");
    ~YKKeyFramedChannel() override;

    bool initWithChannel(const YKChannel& other) override;
    std::shared_ptr<YKChannel> copy() const override;

    /// The default record (all parameters 0).
    static _TDHermiteParam hermiteData() { return {}; }
    /// A copy of the record, or the default record for null.
    static _TDHermiteParam hermiteDataFrom(const _TDHermiteParam* param) { return param ? *param : hermiteData(); }

    // ---- evaluation ----
    float valueForTime(const YKTime& time) const override;
    /// The same at float seconds.
    float valueForSeconds(float seconds) const { return YKKeyframeTrackEvaluate(track(), seconds); }
    /// -2 without keyframes; else the index of the last keyframe not after the time (by float seconds), -1
    /// before the first.
    int64_t keyframeIndexPrecedingTime(const YKTime& time) const;
    /// (last key not after the time, first key after it); both the first key before it, both the last key at or
    /// after the last. Empty without keyframes.
    Keys boundingKeyframesForTime(const YKTime& time) const;
    /// More than one keyframe.
    bool dependsOnTime() const override { return keys_.size() > 1; }
    /// 0 linear, 1 Hermite (default), 2 step. Plain setters: no invalidation, notification or undo.
    int32_t keyFrameChannelMode() const { return mode_; }
    void setKeyFrameChannelMode(int32_t mode) { mode_ = mode; }
    /// 0 none (default), 1 loop, 2 ping-pong.
    int32_t repeatMode() const { return repeat_; }
    void setRepeatMode(int32_t repeat) { repeat_ = repeat; }

    // ---- editing ----
    void setValue(float value, const YKTime& time) override;
    /// Inserts or replaces the keyframe at `time` with the default record.
    void setValueForKeyframe(float value, const YKTime& time);
    /// Inserts or replaces one keyframe.
    void setValueHermiteValueForKeyframe(float value, const _TDHermiteParam& param, const YKTime& time);
    /// Sets the keyframes one by one (over the length of the shortest list), then invalidates the cache.
    void setValuesHermiteValuesForKeyframes(const std::vector<float>& values,
                                            const std::vector<_TDHermiteParam>& params, const Keys& times);
    /// Replaces the record of the keyframe at `time`; a record that is not 36 bytes raises
    /// "YKHermiteParam size mismatch".
    void modifyHermiteValue(const std::vector<uint8_t>& record, const YKTime& time);
    /// Replaces the record of the keyframe at `time`; nothing for null or a time that is no keyframe.
    void modifyHermiteParam(const _TDHermiteParam* param, const YKTime& time);
    /// Removes the keyframe at `time`, if there is one.
    void removeValueForKeyframe(const YKTime& time);
    void removeValuesForKeyframes(const Keys& times);
    /// Removes every keyframe (one undo action brings them back). Posts no notification, but the cached value
    /// is dropped.
    void removeAllKeyframes();
    /// Replaces the keyframes by those of `other` (none when null); nothing when `other` is this channel.
    void setValuesFromKeyFramedChannel(const YKKeyFramedChannel* other);
    /// Replaces the keyframes by those of a template (templateNames); unknown names change nothing. Mode and
    /// repeat stay.
    void setFromTemplate(const std::string& name);

    void startManipulating() override;
    void stopManipulating() override;

    // ---- queries ----
    /// Copies of the keys.
    Keys allKeyframes() const;
    size_t keyframeCount() const { return keys_.size(); }
    /// nullptr when out of range.
    std::shared_ptr<YKTime> keyframeAtIndex(size_t index) const;
    std::shared_ptr<YKTime> firstKeyframe() const;
    std::shared_ptr<YKTime> lastKeyframe() const;
    /// Keys whose float time lies in [start, end].
    Keys keyframesBetweenStartAndEnd(float start, float end) const;
    bool isKeyframe(const YKTime& time) const { return indexOfKeyframe(time) != YKKeyframeNotFound; }
    /// YKKeyframeNotFound for a time that is no keyframe.
    size_t indexOfKeyframe(const YKTime& time) const;
    /// 0 when out of range.
    float valueForKeyframeAtIndex(size_t index) const;
    /// 0 for a time that is no keyframe.
    float valueForKeyframe(const YKTime& time) const;
    /// None for a time that is no keyframe.
    std::optional<_TDHermiteParam> hermiteValueForKeyframe(const YKTime& time) const;
    std::vector<float> valuesForKeyframes(const Keys& times) const;
    /// One record per time; the default record for a time that is no keyframe.
    std::vector<_TDHermiteParam> hermiteValuesForKeyframes(const Keys& times) const;
    /// Time span of the keys (0..10 when they span nothing) and value span including 0 (-1..1 when flat).
    _YKRect boundingRect() const;
    _YKRect boundingRectInUserUnit() const;
    /// Keys whose time and value lie in the rectangle, ends included.
    Keys keyframesForBoundingRect(const _YKRect& rect) const;
    /// How far the selected keys may move in time before meeting an unselected key; {0, 0} for an empty
    /// selection or channel.
    _TDKeyMoveRange moveRangeForSelectedKeyframes(const Keys& selection) const;

    /// The ten template names in menu order.
    static const std::vector<std::string>& templateNames();
    /// The same names in the user's language.
    static std::vector<std::string> localiazedTemplateNames();

    /// The evaluation view of the current keyframes (valid until the next edit).
    YKKeyframeTrack track() const;

    void encodeWithCoder(NSCoder& coder) const override;
    void initWithCoder(NSCoder& coder) override;

    /// The channel's keyed archive, as it goes on the pasteboard under YKKeyframedChannelPBoardType.
    std::vector<uint8_t> pasteboardData() const;
    /// A channel read back from pasteboard data; raises NSInvalidUnarchiveOperationException for bad data.
    static std::shared_ptr<YKKeyFramedChannel> channelWithPasteboardData(const std::vector<uint8_t>& data);

private:
    void insertKeyframe(size_t index, float value, const _TDHermiteParam& param, _YKTimeValue time);
    void eraseKeyframe(size_t index);
    void clearKeyframes();
    size_t indexOf(_YKTimeValue time) const;
    std::shared_ptr<YKTime> keyObject(size_t index) const;

    std::vector<float> values_;
    std::vector<_TDHermiteParam> hermiteValues_;
    std::vector<_YKTimeValue> keys_;
    /// Float seconds of each key, kept beside the keys for evaluation.
    std::vector<float> keySeconds_;
    std::vector<float> savedValues_;
    std::vector<_YKTimeValue> savedKeys_;
    std::vector<_TDHermiteParam> savedHermiteValues_;
    int32_t mode_ = YKKeyFrameModeHermite;
    int32_t repeat_ = YKRepeatNone;
};
