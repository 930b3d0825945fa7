#pragma once
#include "VLPoint.h"
#include "VLPointStack.h"

#include <cstdint>
#include <memory>
#include <vector>

class VLDocument;
class VLStack;
class YKTimebase;

/// The control point every current curve holds: a position per stack of the morph target, each kept as a
/// keyframe track (`VLPointStack`), so one point names the same feature on every image and may move over
/// time. `which` is a stack index; the last stack is the target's warp stack. Callers speak in editing time;
/// the point converts it to the stack time of the track concerned through the target's `VLStack`.
///
/// Ownership: the point owns its tracks (std::shared_ptr) and is their owner (`smartPoint()`); the track at
/// position i has stack index i. Undo actions keep removed tracks alive.
class VLSmartPoint : public VLPoint {
public:
    NS_OBJECT_CLASS(VLSmartPoint, VLPoint)

    /// One empty track.
    VLSmartPoint() : VLSmartPoint(1) {}
    /// `stackCount` empty tracks and no coordinates.
    explicit VLSmartPoint(uint64_t stackCount);
    /// `stackCount` tracks, adopted by `curve` when given, each set to `coords` at the curve's editing time.
    /// Without a curve nothing is written: the tracks stay empty until a curve adopts the point.
    VLSmartPoint(const float coords[2], uint64_t stackCount, VLPointOwner* curve = nullptr);
    ~VLSmartPoint() override;

    // ---- owner chain and time mapping ----
    VLDocument* document() const;
    std::shared_ptr<YKTimebase> editingTimebase() const;
    _YKTimeValue editingTimebaseOffset() const;
    std::shared_ptr<YKTimebase> renderTimebase() const;
    /// The start of the curve's morph target; the zero time without one.
    _YKTimeValue startTime() const;
    /// The stack time of track `which` for an editing time (unchanged when the point has no such stack).
    _YKTimeValue timeFromEditingTime(_YKTimeValue time, uint64_t which) const;
    /// The editing time of a stack time of track `which` (unchanged when the point has no such stack).
    _YKTimeValue editingTimeFromStackTime(_YKTimeValue time, uint64_t which) const;
    /// The morph target's stack `which`; nullptr without curve, target or such a stack.
    VLStack* targetStack(uint64_t which) const;

    // ---- tracks ----
    uint64_t stackCount() const override { return stacks_.size(); }
    /// Raises NSRangeException for an index outside the tracks.
    const std::shared_ptr<VLPointStack>& stackAtIndex(uint64_t index) const;
    const std::vector<std::shared_ptr<VLPointStack>>& stacks() const { return stacks_; }
    std::vector<std::shared_ptr<YKTime>> allKeyframesOfStack(uint64_t which) const;
    /// Whether `other` has as many tracks holding the same keyframes, bit for bit.
    bool holdsSameKeyframes(const VLSmartPoint& other) const;
    /// Gives every track its position as stack index.
    void updatePointStacks();
    /// Undoable; nothing for an index above the count.
    void insertStack(const std::shared_ptr<VLPointStack>& stack, uint64_t index);
    /// A copy of track 0, or a new empty track when there is none.
    void insertNewStackAtIndex(uint64_t index) override;
    void insertStacks(const std::vector<std::shared_ptr<VLPointStack>>& stacks, uint64_t index);
    /// Undoable; nothing for an index outside the tracks.
    void removeStackAtIndex(uint64_t index) override;
    void removeAllStacks();
    /// Drops tracks from `count` on without undo (the target trims surplus tracks after loading).
    void discardStacksBeyond(uint64_t count);
    /// Makes `stacks` the point's tracks, as they are and without undo: the target puts back the tracks an undo
    /// step kept (tracks leaving the point lose it as their owner).
    void restoreStacks(std::vector<std::shared_ptr<VLPointStack>> stacks);
    /// Sets the position of stack `from` at the editing time on stack `to`.
    void duplicateStackFrom(uint64_t from, uint64_t to) override;
    /// `to` is an insertion index counted before the removal; undoable.
    void moveStackFrom(int64_t from, int64_t to) override;
    /// Reverses all tracks but the last (the warp stack); undoable.
    void reverseStacks() override;
    /// Keeps track `from` and makes `count` copies of it the only tracks; undoable.
    void resetFromStack(uint64_t from, uint64_t count);
    void renderTimebaseChanged(const std::shared_ptr<YKTimebase>& oldTimebase);
    void checkAndFixTimeIntegrity();

    // ---- coordinates (editing times) ----
    void getCoords(float coords[2], int64_t which, _YKTimeValue time) const override;
    void getCoords(float coords[2], int64_t which) const override;
    void getCoordsAtStackTime(float coords[2], int64_t which, _YKTimeValue stackTime) const override;
    void setCoords(const float coords[2], int64_t which, _YKTimeValue time) override;
    void setCoords(const float coords[2], int64_t which) override;
    /// Writes stack `which` at its stack time for an editing time; with `notify`, while the document records,
    /// tells the curve so that it keys its other points too. Nothing without a curve.
    void setCoords(const float coords[2], int64_t which, _YKTimeValue time, bool notify);
    /// Keys stack `which` at `stackTime` (mapped by its curve) where it stands, as a recording curve keys all
    /// its points where one was keyed; `keyTime` is where the stack stores a key at that time (see
    /// VLPointStack::keyInPlace). Only while the document records.
    void keyInPlaceAtStackTime(int64_t which, _YKTimeValue stackTime, _YKTimeValue keyTime);
    /// While the document records inserts a keyframe (default shape parameters), otherwise moves the keyframe
    /// at or before the stack time.
    void setCoordsAtStackTime(const float coords[2], int64_t which, _YKTimeValue stackTime);

    // ---- keyframes (editing times) ----
    bool isKeyframe(_YKTimeValue time, int64_t which) const;
    bool isKeyframeWhich(int64_t which) const override;
    bool isKeyframeAtStackTime(_YKTimeValue stackTime, int64_t which) const override;
    void removeKeyframeAtTime(_YKTimeValue time, int64_t which);
    _YKTimeValue timeOfKeyframeAfter(_YKTimeValue time, int64_t which) const;
    _YKTimeValue timeOfKeyframeBefore(_YKTimeValue time, int64_t which) const;
    /// The keyframes of `srcStack` in [start, end) (only those at start when start equals end), copied onto
    /// `dstStack` at the same editing times.
    void copyKeyframesInTimeInterval(_YKTimeValue start, _YKTimeValue end, int64_t srcStack, int64_t dstStack);
    void deleteKeyframesInTimeInterval(_YKTimeValue start, _YKTimeValue end, int64_t which);
    /// The position of `srcStack` set on `dstStack` at every editing frame of [start, end].
    void setKeyframesInTimeInterval(_YKTimeValue start, _YKTimeValue end, int64_t srcStack, int64_t dstStack);
    /// Keyframes at the interpolated positions on every stack frame of [start, end).
    void createKeyframesInTimeInterval(_YKTimeValue start, _YKTimeValue end, int64_t which);
    /// Sets the warp stack (the last) to the blend by `ratio` of stacks a and b, each mapped into its rectangle.
    void setWarpKeyframeAtTime(_YKTimeValue time, int64_t stackA, const NSRect& rectA, int64_t stackB,
                               const NSRect& rectB, float ratio);

    /// A new smart point without curve holding copies of the tracks.
    std::shared_ptr<VLPoint> copy() const override;
    VLSmartPoint* asSmartPoint() override { return this; }

    /// The plain point's keys, then the tracks under "VL_stacks" (sequential: the next object).
    void encodeWithCoder(NSCoder& coder) const override;
    void initWithCoder(NSCoder& coder) override;

private:
    /// The track `which`, or nullptr when the point has none there.
    VLPointStack* track(int64_t which) const;
    /// The keyframes of track `which` whose editing times fall in the interval, in time order.
    std::vector<std::pair<_VLSmartCoord, _YKTimeValue>> keyframesInInterval(_YKTimeValue start, _YKTimeValue end,
                                                                            int64_t which) const;

    std::vector<std::shared_ptr<VLPointStack>> stacks_;
};
