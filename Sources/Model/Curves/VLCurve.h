#pragma once
#include "CGGeometry.h"
#include "NSGeometry.h"
#include "NSObject.h"
#include "PMLandmark.h"
#include "VLPoint.h"
#include "VLPointOwner.h"
#include "YKChannel.h"
#include "YKTimeValue.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class GLContext;
class NSColor;
class VLCurveCanvas;
class VLDocument;
class VLLayer;
class VLMorphTransition;
class YKTime;
class YKTimedBoolean;
class YKVector2;

/// Posted on the document's notification centre, with the curve as object, after every change of an activity
/// state (by `setActiveState` also when nothing changed) and of a reference state.
inline constexpr const char* VLCurveActiveStateDidChangeNotification = "VLCurveActiveStateDidChangeNotification";
inline constexpr const char* VLCurveReferenceStateDidChangeNotification = "VLCurveReferenceStateDidChangeNotification";

/// One curve drawn on the images of a morph target: an ordered list of control points, either a polygon or a
/// chain of cubic Bézier segments, open or closed, on a layer. Points come in triples (incoming handle, anchor,
/// outgoing handle of one vertex, see VLCurveGeometry.h), on polygons too. The curve turns its points into
/// landmarks for the engine, draws itself in the editor, and keeps per stack an activity state (whether it takes
/// part in the morph, over stack time) and a set of reference times (where the user placed it by hand).
///
/// Ownership: the morph target owns its curves (std::shared_ptr); `morphTarget()` is a plain back pointer. The
/// curve owns its points and is their owner; it refers to its layer without owning it (the target does).
///
/// Undo: every edit registers its inverse on the document's undo manager, except the flags the editor treats as
/// display settings (`setUsesColor`, `setColor`, `setIsMatte`, `setLayer`) and the activity and reference
/// states; those still mark the document changed. Between `startManipulating` and `stopManipulating` (a mouse
/// drag) the curve edits copies of its points, and the whole drag becomes one undo step.
class VLCurve : public NSObject, public VLPointOwner {
public:
    NS_OBJECT_CLASS(VLCurve, NSObject)

    /// 5 subdivisions, no points, white, polygon, open, no states (they come with the morph target).
    VLCurve();
    ~VLCurve() override;

    // ---- links and owner chain ----
    VLMorphTarget* morphTarget() const override { return morphTarget_.get(); }
    /// Sets the owner; a curve without a layer takes the target's default layer; the state arrays are brought to
    /// the target's stack count.
    void setMorphTarget(VLMorphTarget* target);
    std::shared_ptr<VLLayer> layer() const { return layer_.lock(); }
    /// Not undoable (marks the document changed).
    void setLayer(const std::shared_ptr<VLLayer>& layer);
    VLDocument* document() const;
    std::shared_ptr<YKTimebase> renderTimebase() const override;
    NSUndoManager* undoManager() const override;
    /// The target's editing time; the zero time without a target.
    _YKTimeValue editingTime() const override;
    /// The target's stack count; 0 without a target.
    uint64_t stackCount() const;
    /// Marks the curve changed (for the manipulation bracket) and tells the target.
    void didChange() override;
    bool isManipulating() const override { return manipulating_; }

    // ---- flags ----
    bool isClosed() const { return isClosed_; }
    /// Undoable ("set_is_closed").
    void setIsClosed(bool closed);
    bool isBezier() const { return isBezier_; }
    /// Undoable ("set_is_bezier").
    void setIsBezier(bool bezier);
    int32_t subdivisions() const { return subdiv_; }
    /// Undoable ("set_subdivisions"); values of 0 and below are ignored.
    void setSubdivisions(int32_t subdivisions);
    bool usesColor() const { return usesColor_; }
    void setUsesColor(bool usesColor);
    const std::shared_ptr<NSColor>& color() const { return color_; }
    void setColor(const std::shared_ptr<NSColor>& color);
    bool isMatte() const { return isMatte_; }
    void setIsMatte(bool matte);

    // ---- points ----
    const VLPointArray& points() const { return points_; }
    uint64_t pointCount() const { return points_.size(); }
    /// Raises NSRangeException outside the points.
    const std::shared_ptr<VLPoint>& pointAtIndex(uint64_t index) const;
    /// Undoable. A point already in the curve changes nothing; an index above the count raises
    /// NSRangeException. The point gets one track per stack of the target and this curve as owner.
    void insertPoint(const std::shared_ptr<VLPoint>& point, uint64_t index);
    void addPoint(const std::shared_ptr<VLPoint>& point) { insertPoint(point, points_.size()); }
    /// Undoable; nothing outside the points.
    void removePointAtIndex(uint64_t index);
    /// A new smart point at `coords` on every stack at the editing time (keyed while the document records).
    void addHandleWithCoords(const float coords[2]);
    void insertHandleWithCoords(const float coords[2], uint64_t index);
    /// A vertex: three coincident points (incoming handle, anchor, outgoing handle).
    void addPointWithCoords(const float coords[2]);
    /// Installs another point list; undoable outside a manipulation.
    void setPoints(const VLPointArray& points);
    const VLPointArray& savedPoints() const { return savedPoints_; }
    void setSavedPoints(const VLPointArray& points) { savedPoints_ = points; }
    /// Copies of every point, owned by this curve.
    VLPointArray pointsDeepCopy() const;
    /// Swaps the saved and current point lists (the current one through `setPoints`). Raises "saved point count
    /// mismatch" when they differ in length.
    void exchangePointsFromSaved();
    /// The points of all curves, curve after curve.
    static VLPointArray pointsFromCurves(const std::vector<std::shared_ptr<VLCurve>>& curves);
    /// Replaces plain points (the oldest documents) by smart points holding the same positions.
    void updateToSmartPoints();
    void checkAndFixTimeIntegrity();

    // ---- manipulation ----
    /// Raises "start/stop manipulation mismatch" when already manipulating. The curve then edits copies of its
    /// points; taking them in is no change of content, so it marks nothing and tells no one.
    void startManipulating();
    /// Puts the curve's own points back, unchanged and without a word when nothing was edited since the start;
    /// otherwise the edited copies go in as one undo step, announced as a change.
    void stopManipulating();

    // ---- geometry (positions at the editing time unless a time is given; `which` is a stack index) ----
    /// The parameter (a multiple of 1/50) of segment `segment` nearest to `coords` on stack `which`; 0 for a
    /// negative segment or stack and for a curve without points.
    float findClosestPoint(const float coords[2], int64_t segment, int64_t which) const;
    /// Splits a segment by a new vertex at `coords` on every stack, keeping the curve's shape; answers the new
    /// anchor's index, or -1 (and changes nothing) for a negative segment or a curve without points.
    int64_t insertControlPointWithCoords(const float coords[2], int64_t segment, int64_t which);
    /// Places every handle from the neighbouring anchors, on every stack.
    void setAutoBezierHandles();
    /// On, every write keys the whole curve at once and the automatic handles are written one by one: the plain
    /// keying, which costs the square of the curve, that the gathered keying must leave every track exactly as.
    /// For tests that compare the two in one build; off by default.
    static void setKeysEveryWriteAtOnce(bool keysAtOnce);
    /// Takes the snapshot the anchored transforms start from.
    void anchorPoints();
    /// From the snapshot, on stack `which` or (all) every stack; "Anchor mismatch!" without a matching one.
    void translateFromAnchoredBy(const float offset[2], int64_t which, bool all);
    void scaleFromAnchoredFromRect(const CGRect& from, const CGRect& to, int64_t which, bool all);
    void rotateFromAnchoredBy(float angle, const float center[2], float imageRatio, int64_t which, bool all);
    /// Whether the stored polyline (source side, or destination side) passes within 2 pixels of `coords`; the
    /// edge index goes to `pointIndex` (-1 when none).
    bool intersectsPoint(const float coords[2], bool source, const float imageSize[2], int* pointIndex) const;
    /// The anchors' positions at time t on stack `which`.
    std::vector<std::shared_ptr<YKVector2>> getCentralControlPointCoordsForTime(_YKTimeValue time, int64_t which) const;
    PMLandmarkList deriveLandmarksForTime(_YKTimeValue time, int64_t which) const;
    /// The landmarks mapped into `textureRect`.
    PMLandmarkList deriveSourceLandmarksForTime(_YKTimeValue time, int64_t which, const NSRect& textureRect) const;
    /// The target landmarks between source, destination and warp landmarks by the transitions' motion of this
    /// curve's layer; raises "Count mismatch" for lists of different lengths.
    PMLandmarkList deriveTargetLandmarksForMorphRatio(float morphRatio, float warpRatio, _YKTimeValue time,
                                                      const VLMorphTransition* morphTransition,
                                                      const VLMorphTransition* warpTransition,
                                                      const PMLandmarkList* sourceLandmarks,
                                                      const PMLandmarkList* destinationLandmarks,
                                                      const PMLandmarkList* warpLandmarks) const;

    // ---- drawing ----
    /// Draws the curve at the editing time on stack `which` onto `canvas` (an OpenGL one for the editor's display
    /// and selection passes, any other for the CPU picking pass), with pick names under the caller's curve index.
    /// Nothing without mask bit 0x1000.
    void renderWithMask(uint32_t mask, bool selected, int pointIndex, int64_t which, VLCurveCanvas& canvas);
    /// The filled matte at `time` on stack `which`.
    void renderMatteWithMask(uint32_t mask, bool selected, int64_t which, _YKTimeValue time, GLContext& context);
    void renderMatteWithMask(uint32_t mask, bool selected, int64_t which, _YKTimeValue time, VLCurveCanvas& canvas);

    // ---- activity and reference states (times are editing times unless named stack times) ----
    /// Raise NSRangeException for a stack outside the states.
    bool isActiveAtTime(_YKTimeValue time, int64_t which) const;
    std::shared_ptr<YKTimedBoolean> activeStateForStack(uint64_t which) const;
    /// Switches the curve on or off over [from, to) of stack `which` (the whole time on a still image, one frame
    /// when from equals to); not undoable.
    void setActiveState(bool active, int64_t which, _YKTimeValue from, _YKTimeValue to);
    /// The stack-time range [first, second) that `setActiveState` switches for stack times from and to on a
    /// stack of `timebase`: all time on a still image, one frame for a single instant (up to +infinity when no
    /// legal time follows), else the range as given.
    static std::pair<_YKTimeValue, _YKTimeValue> activityRange(const YKTimebase* timebase, _YKTimeValue from,
                                                               _YKTimeValue to);
    bool isReferenceAtTime(_YKTimeValue time, int64_t which) const;
    void setReferenceAtTime(bool reference, _YKTimeValue time, int64_t which);
    /// Adds or removes one stack time; not undoable. A time already marked (or not) as asked changes nothing,
    /// marks nothing and posts nothing.
    void setReferenceAtStackTime(bool reference, _YKTimeValue stackTime, int64_t which);
    /// Every legal stack time from `from` while earlier than `to` (the first always).
    void setReference(bool reference, int64_t which, _YKTimeValue from, _YKTimeValue to);
    /// Puts the activity and reference states of stack `which` back to ones saved before (a copy of the activity,
    /// the reference stack times in their order), all at once: observers hear one notice for each of the two
    /// states that changed and never see one restored without the other. Not undoable.
    void restoreStackStates(int64_t which, const YKTimedBoolean& active, const std::vector<_YKTimeValue>& references);
    void updateStatesIfNeeded();
    const std::vector<std::shared_ptr<YKTimedBoolean>>& stackActiveStates() const { return activeStates_; }
    /// The reference times of every stack (distinct by value, in insertion order).
    const std::vector<std::vector<std::shared_ptr<YKTime>>>& stackReferenceStates() const { return referenceStates_; }
    /// Every stack's activity and reference state, as a change of the picture list leaves them behind for its
    /// undo step: the activities are copies (switching a curve on or off edits its activity in place), the
    /// reference times the very objects in their order.
    struct StackStates {
        std::vector<std::shared_ptr<YKTimedBoolean>> active;
        std::vector<std::vector<std::shared_ptr<YKTime>>> references;
    };
    StackStates copyOfStackStates() const;
    /// Makes copies of `states` the curve's states of every stack, whatever their number was (not undoable);
    /// observers hear one notice for each kind of state that changed.
    void restoreAllStackStates(const StackStates& states);
    void insertObjectInActiveStatesAtIndex(const std::shared_ptr<YKTimedBoolean>& state, uint64_t index);
    void removeObjectFromActiveStatesAtIndex(uint64_t index);
    void insertObjectInReferenceStatesAtIndex(const std::vector<std::shared_ptr<YKTime>>& times, uint64_t index);
    void removeObjectFromReferenceStatesAtIndex(uint64_t index);

    // ---- stacks (kept in step with the target's) ----
    void insertNewStackAtIndex(uint64_t index);
    void removeStackAtIndex(uint64_t index);
    void duplicateStackFrom(uint64_t from, uint64_t to);
    /// Moves every point's track of stack `from`, and the curve's activity and reference state of that stack,
    /// to insertion index `to` (counted before the removal); undoable. Nothing for the indexes that move nothing.
    void moveStackFrom(int64_t from, int64_t to);
    /// Reverses the picture stacks' tracks and states (the warp stack's stay last); undoable.
    void reverseStacks();
    void resetFromStack(uint64_t from, uint64_t count);
    void updateToStackCount(uint64_t count);
    void renderTimebaseChanged(const std::shared_ptr<YKTimebase>& oldTimebase);

    // ---- keyframes over all points ----
    std::vector<std::shared_ptr<YKTime>> allKeyframesOfStack(uint64_t which) const;
    /// The same times as plain values, in track order: for readers that run on every paint.
    std::vector<_YKTimeValue> keyframeTimesOfStack(uint64_t which) const;
    bool isKeyframeAtTime(_YKTimeValue time, int64_t which) const;
    _YKTimeValue timeOfKeyframeAfter(_YKTimeValue time, int64_t which) const;
    _YKTimeValue timeOfKeyframeBefore(_YKTimeValue time, int64_t which) const;
    void setKeyframeAtTime(_YKTimeValue time, int64_t which);
    void unsetKeyframeAtTime(_YKTimeValue time, int64_t which);
    void didInsertKeyForPoint(VLSmartPoint* point, uint64_t stack, _YKTimeValue time) override;
    void copyKeyframesInTimeInterval(_YKTimeValue start, _YKTimeValue end, int64_t srcStack, int64_t dstStack);
    void setKeyframesInTimeInterval(_YKTimeValue start, _YKTimeValue end, int64_t srcStack, int64_t dstStack);
    void deleteKeyframesInTimeInterval(_YKTimeValue start, _YKTimeValue end, int64_t which);
    void createKeyframesInTimeInterval(_YKTimeValue start, _YKTimeValue end, int64_t which);
    /// Freezes the in-between shape of the morph at the editing time into the warp stack: every point's warp
    /// keyframe becomes the blend, by the motion of this curve's layer, of its positions on the two images of the
    /// morph transition running then, each mapped into its image's region in the render frame. Answers false
    /// (and changes nothing) when no morph transition runs at that time or the render size is not known yet.
    bool setWarpKeyframeFromMorph();

    // ---- archive ----
    /// Keyed only ("Keyed coding required").
    void encodeWithCoder(NSCoder& coder) const override;
    /// Keyed only ("Unsupported format"); counts and kinds are checked (NSInvalidUnarchiveOperationException).
    void initWithCoder(NSCoder& coder) override;

private:
    /// After states were put back without an undo step: tells the owner and posts what changed, if anything did.
    void noteStatesRestored(bool activityChanged, bool referencesChanged);
    std::shared_ptr<VLCurve> retainedSelf();
    /// Replaces the activity and reference states of the last stack (those a frame-rate change snaps), registering
    /// the return to the ones in place; a null activity leaves the activity as it is.
    void setLastStackStates(const std::shared_ptr<YKTimedBoolean>& active,
                            std::vector<std::shared_ptr<YKTime>> references);
    /// Positions of every point on stack `which` at `time`.
    std::vector<std::array<float, 2>> positions(int64_t which, _YKTimeValue time) const;
    _YKTimeValue stackTime(_YKTimeValue editingTime, int64_t which) const;
    std::shared_ptr<YKTimebase> stackTimebase(int64_t which) const;
    /// Marks the document changed without an undo step (edits that register none).
    void noteUndoLessChange();
    /// The activity and reference states' part of `moveStackFrom` and `reverseStacks`, each undoable.
    void moveStatesFrom(int64_t from, int64_t to);
    void reverseStates();
    void postNotification(const char* name);
    void setFlagUndoably(bool& flag, bool value, void (VLCurve::*setter)(bool), const char* actionKey);
    template <class F> void applyAnchored(int64_t which, bool all, F&& transform);
    template <class F> void applyAnchoredToEachPoint(int64_t which, bool all, F& transform);
    int64_t splitSegment(const float coords[2], int64_t segment, int64_t which);
    /// Raises "saved point count mismatch" when the saved and current point lists differ in length.
    void checkSavedPointCount() const;
    /// Swaps the saved and current point lists quietly: the manipulation bracket's swaps between points and
    /// their unedited copies, which hold the same content.
    void swapInSavedCopies();
    /// Puts back into the edited list (the copies) the curve's own points whose copies hold what they held.
    void keepUnchangedPoints();
    /// Runs `edit`, which writes points of this curve at one time, keying the other points of the curve once at
    /// the end (for each stack written) instead of after each write: a recording write keys every point of the
    /// curve, so an edit of many points would cost the square of the curve. The tracks come out as if each write
    /// had keyed the others at once. Edits nest; the outermost keys.
    template <class F> void keyingTogether(F&& edit);
    /// Keys every point of the curve but `skipped` (compared, never followed) where it stands on stack `which` at
    /// editing time `time`.
    void keyPointsInPlace(int64_t which, _YKTimeValue time, const VLSmartPoint* skipped);
    /// Keys the points at what `keyingTogether` gathered, and forgets it.
    void keyGatheredPoints();
    /// Inside `keyingTogether`: the curve is to be keyed on stack `which` at editing time `time`, `keyed` having
    /// been keyed there last.
    void gatherKeys(int64_t which, _YKTimeValue time, const VLSmartPoint* keyed);
    bool isGathered(int64_t which, _YKTimeValue time) const;
    /// The automatic handles `placed` (the positions of every point, handles placed) on stack `which` while
    /// recording, keying the curve in one pass; false, with nothing done, when the curve holds a point that is not
    /// its own smart point.
    bool placeHandlesKeyingOnce(int64_t which, _YKTimeValue time, const std::vector<std::array<float, 2>>& placed,
                                const std::vector<std::size_t>& visited);
    /// `point` as a smart point of this curve whose track `which` keys on that stack's grid; nullptr otherwise.
    VLSmartPoint* ownSmartPoint(VLPoint& point, int64_t which) const;
    /// Whether keying the points at editing time `time` on stack `which` leaves them where they stand there.
    bool keysStandStill(int64_t which, _YKTimeValue time) const;

    YKBackReference<VLMorphTarget> morphTarget_;
    std::weak_ptr<VLLayer> layer_;
    VLPointArray points_;
    VLPointArray anchorPoints_;
    VLPointArray savedPoints_;
    bool manipulating_ = false;
    bool changed_ = false;
    bool isClosed_ = false;
    bool isBezier_ = false;
    int32_t subdiv_ = 5;
    bool isMatte_ = false;
    bool usesColor_ = false;
    std::shared_ptr<NSColor> color_;
    std::vector<std::shared_ptr<YKTimedBoolean>> activeStates_;
    std::vector<std::vector<std::shared_ptr<YKTime>>> referenceStates_;
    /// Inside `keyingTogether`: how deep, the editing time of the keys gathered, and per stack written the point
    /// that wrote last (its own key stands as it wrote it).
    int keyingTogetherDepth_ = 0;
    _YKTimeValue gatheredKeyTime_ = YKTimeValueUndefined;
    std::vector<std::pair<int64_t, const VLSmartPoint*>> gatheredKeys_;
};
