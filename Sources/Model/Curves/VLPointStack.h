#pragma once
#include "NSObject.h"
#include "YKChannel.h"
#include "YKTimeValue.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

class NSUndoManager;
class VLDocument;
class VLSmartPoint;
class VLStack;
class YKTime;
class YKTimebase;

/// Posted on the default notification centre, with the track as object, after a new keyframe was inserted
/// (not when one was replaced) and after a keyframe was removed. The timeline observes both.
inline constexpr const char* VLKeyframeAddedNotification = "VLKeyframeAddedNotification";
inline constexpr const char* VLKeyframeRemovedNotification = "VLKeyframeRemovedNotification";

/// One keyframe of a point track: stack time, position (normalised image coordinates) and the three shape
/// parameters tension, continuity, bias.
struct _VLSmartCoord {
    _YKTimeValue time;
    float location[2];
    float catmull[3];
};

/// Default shape parameters of a new keyframe.
inline constexpr float VLDefaultCatmull[3] = {0.5f, 0.5f, 0.5f};

/// Size of one stored keyframe record ("VL_coordArray_v4"), and of one record of the older form
/// ("VL_coordArray": time in seconds, x, y, tension, continuity, bias as big-endian floats).
inline constexpr std::size_t VLSmartCoordArchiveSize = 36;
inline constexpr std::size_t VLSmartCoordLegacyArchiveSize = 24;

/// The keyframe track of one control point on one stack of a morph target: keyframes sorted by time, no two
/// at the same time after an alignment, interpolated by a Kochanek-Bartels style Hermite spline with a
/// one-entry cache. Every time here is a stack time (the smart point converts the editing time first) and
/// times are compared by value across scales (1/2 s is 500/1000 s).
///
/// Ownership: the smart point owns its tracks (std::shared_ptr); `smartPoint()` is a plain back pointer that
/// the point sets when it adopts the track. The stack index is the position of the track in its point, kept
/// by the point and renumbered by the morph target after a document is loaded.
class VLPointStack : public NSObject {
public:
    NS_OBJECT_CLASS(VLPointStack, NSObject)

    /// The answer of `indexOfKeyframeAtTime` when no keyframe is at the time.
    static constexpr int64_t NotFound = std::numeric_limits<int64_t>::max();

    /// An empty track with room for max(capacity, 4) keyframes; raises "Not enough memory" when that much
    /// cannot be allocated.
    explicit VLPointStack(int64_t capacity = 4);
    ~VLPointStack() override;

    // ---- links ----
    VLSmartPoint* smartPoint() const { return smartPoint_.get(); }
    void setSmartPoint(VLSmartPoint* point);
    uint64_t stackIndex() const { return stackIndex_; }
    void setStackIndex(uint64_t index) { stackIndex_ = index; }
    /// The stack of the morph target this track belongs to; nullptr while the point has no curve, target, or
    /// no stack at this index.
    VLStack* stack() const;
    VLDocument* document() const;
    std::shared_ptr<YKTimebase> renderTimebase() const;
    NSUndoManager* undoManager() const;
    bool isManipulating() const;
    /// Empties the cache and tells the owning point.
    void didChange();
    void invalidateCache();

    /// Same capacity, owner, stack index and keyframes; empty cache.
    std::shared_ptr<VLPointStack> copy() const;

    // ---- editing (each ends with didChange) ----
    /// Inserts `record` at its time snapped to the stack's timebase, or replaces the keyframe already at that
    /// time. Replacing registers its undo unless manipulating; inserting always does and posts
    /// VLKeyframeAddedNotification. A record equal bit for bit to the one stored changes nothing: no undo, no
    /// change notice.
    void insertKeyframe(const _VLSmartCoord& record);
    void insertKeyframeAtTime(_YKTimeValue time, const float location[2], const float catmull[3]);
    void insertKeyframeAtTime(_YKTimeValue time, const float location[2]);
    /// Keys the track where it stands at `stackTime`, as `insertKeyframeAtTime` with the position there does.
    /// `keyTime` must be where the track stores a key inserted at `stackTime` (`snappedKeyTime` on its stack's
    /// timebase): a caller keying every track of one stack finds it once for all of them.
    void keyInPlace(_YKTimeValue stackTime, _YKTimeValue keyTime);
    /// `time` snapped onto `timebase` (unchanged without one): where a keyframe inserted at `time` is stored.
    static _YKTimeValue snappedKeyTime(_YKTimeValue time, const YKTimebase* timebase);
    /// Removes the keyframe at `time`; the last keyframe of a track is never removed.
    void removeKeyframeAtTime(_YKTimeValue time);
    /// New position and shape parameters of keyframe `index`, keeping its time; raises "Keyframe index out of
    /// bounds" for an index outside the track.
    void moveKeyframeAtIndex(int64_t index, float x, float y, float tension, float continuity, float bias);
    void moveKeyframeAtIndex(int64_t index, const float location[2], const float catmull[3]);
    /// Moves the last keyframe at or before `time` (the first keyframe when `time` precedes all); raises "Bad
    /// Keyframe count" on an empty track.
    void moveKeyframeAround(_YKTimeValue time, const float location[2], const float catmull[3]);
    /// The same, keeping that keyframe's own shape parameters.
    void moveKeyframeAround(_YKTimeValue time, const float location[2]);

    // ---- queries ----
    /// The interpolated position at `time`; (0, 0) on an empty track.
    void computeLocation(float location[2], _YKTimeValue time);
    bool getKeyframe(_VLSmartCoord& record, _YKTimeValue time) const;
    int64_t indexOfKeyframeAtTime(_YKTimeValue time) const;
    bool isKeyframe(_YKTimeValue time) const { return indexOfKeyframeAtTime(time) != NotFound; }
    std::vector<std::shared_ptr<YKTime>> allKeyframes() const;
    /// The first keyframe time after `time`; plus infinity when none.
    _YKTimeValue timeOfKeyframeAfter(_YKTimeValue time) const;
    /// The last keyframe time before `time`; minus infinity when none.
    _YKTimeValue timeOfKeyframeBefore(_YKTimeValue time) const;

    /// Whether the keyframe at `record`'s time is `record`, bit for bit.
    bool holdsKeyframe(const _VLSmartCoord& record) const;
    /// Whether `other` holds the same keyframes, bit for bit.
    bool holdsSameKeyframes(const VLPointStack& other) const;
    int32_t coordCount() const { return static_cast<int32_t>(coords_.size()); }
    int32_t coordCapacity() const { return capacity_; }
    const _VLSmartCoord& keyframeAtIndex(int64_t index) const;
    const std::vector<_VLSmartCoord>& keyframes() const { return coords_; }

    // ---- timebase maintenance (no undo and no notification unless said) ----
    /// Snaps every keyframe down onto the stack's timebase; of several falling on one time the last survives.
    void alignKeyframesOnTimebase();
    /// Logs every keyframe off the stack's timebase, then aligns.
    void checkAndFixTimeIntegrity();
    /// Aligns when the stack runs on the document's render timebase; undoable (part of the rate change's step).
    void renderTimebaseChanged(const std::shared_ptr<YKTimebase>& oldTimebase);

    /// Keyed coders only ("Not Supported" otherwise): "VL_coordCount" and "VL_coordArray_v4".
    void encodeWithCoder(NSCoder& coder) const override;
    /// Keyed coders only. Reads "VL_coordArray_v4" or the older "VL_coordArray"; a length that does not match
    /// the count, a negative or absent count, or no array at all raises "Bad Size".
    void initWithCoder(NSCoder& coder) override;

    /// Grows the capacity to (3 x capacity + 3) / 2; false (nothing changed) when the memory is not there.
    bool growArray();

private:
    std::shared_ptr<YKTimebase> stackTimebase() const;
    /// Snaps every keyframe down onto `timebase` and drops the ones that collapse; true when anything moved.
    bool alignOn(const YKTimebase& timebase);
    /// Replaces the keyframes by `keyframes`, registering the return to the ones in place.
    void putBackKeyframes(const std::vector<_VLSmartCoord>& keyframes);

    YKBackReference<VLSmartPoint> smartPoint_;
    uint64_t stackIndex_ = 0;
    int32_t capacity_ = 4;
    std::vector<_VLSmartCoord> coords_;
    _YKTimeValue cachedTime_ = YKTimeValueUndefined;
    float cachedLocation_[2] = {0, 0};
};

/// The 36-byte big-endian stored form of one keyframe, and back.
void VLSmartCoordToArchive(const _VLSmartCoord& record, uint8_t bytes[VLSmartCoordArchiveSize]);
_VLSmartCoord VLSmartCoordFromArchive(const uint8_t bytes[VLSmartCoordArchiveSize]);
