#pragma once
#include "NSGeometry.h"
#include "NSObject.h"
#include "PMLandmark.h"
#include "PMTexture.h"
#include "VLPictureLettering.h"
#include "YKTimeValue.h"

#include <cstdint>
#include <map>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <unordered_map>
#include <vector>

class GLContext;
class NSBitmapImageRep;
class NSUndoManager;
class VLCurve;
class VLDocument;
struct VLFaceDetectionResult;
class VLLayer;
class VLPoint;
class VLMorphTransition;
class VLStack;
class YKKeyFramedChannel;
class YKTime;
class YKTimebase;

/// Editor channels: 0 ... textures - 1 show an image (and edit its stack); these two show the warp stack and the
/// rendered morph.
inline constexpr int32_t VLWarpChannel = 0x7ffffffd;
inline constexpr int32_t VLPreviewChannel = 0x7ffffffe;
/// Posted on the document's notification centre, with the target as object, after `selectCurveAtIndex`.
inline constexpr const char* VLCurveSelectionDidChangeNotification = "VLCurveSelectionDidChangeNotification";
/// Posted on the document's notification centre, with the target as object, whenever its list of stacks was
/// renumbered or renamed (an image added, removed or moved): menus listing the stacks rebuild.
inline constexpr const char* VLMorphTargetStacksDidChangeNotification = "VLMorphTargetStacksDidChangeNotification";
/// Posted on the document's notification centre, with the target as object, whenever the target's selected
/// transition changes (chosen, cleared, or removed from the target): the views editing its channels follow it.
inline constexpr const char* VLSelectedTransitionDidChangeNotification = "VLSelectedTransitionDidChangeNotification";

/// What the engine needs to draw one frame of a target: the landmark lists of each shown image followed by the
/// common target landmarks, and one weight and one texture per shown image (one image outside a morph, two inside).
struct VLRenderData {
    std::vector<PMLandmarkList> landmarks;
    std::vector<float> alphas;
    std::vector<std::shared_ptr<PMTexture>> textures;
};

/// One morph (or warp) of a document: its images ("textures"), one stack per texture plus the warp stack, the
/// curves drawn on the images, the layers, the morph transitions between consecutive images and the warp
/// transitions, and its duration on the document's timeline.
///
/// Ownership: the document owns its targets (std::shared_ptr); `document()` is a plain back pointer (the
/// document outlives its targets). The target owns its textures, stacks, curves, layers and transitions, each
/// of which points back to it with a plain pointer. Changes of any of them climb to the target (`didChange`)
/// and on to the document.
///
/// Invariants: stackCount() == textureCount() + 1, stack i stands for texture i, the last stack is the warp
/// stack; every point of every curve holds one track per stack.
class VLMorphTarget : public NSObject, public PMTextureChangeDelegate {
public:
    NS_OBJECT_CLASS(VLMorphTarget, NSObject)

    /// An empty target: no texture, only the warp stack, no transitions, no default layer, no document.
    VLMorphTarget();
    ~VLMorphTarget() override;
    /// A target of `document`: a duration of 5 s on its render timebase and a default layer.
    static std::shared_ptr<VLMorphTarget> targetWithDocument(VLDocument* document);

    // ---- document hooks ----
    VLDocument* document() const { return document_; }
    /// A target that read a legacy duration in seconds passes the need for a timebase update on to the document.
    void setDocument(VLDocument* document);
    /// The document's undo manager; nullptr without a document.
    NSUndoManager* undoManager() const;
    /// The document's render timebase; nullptr without a document.
    std::shared_ptr<YKTimebase> renderTimebase() const;
    /// The document's editing time; the zero time without a document.
    _YKTimeValue editingTime() const;
    /// Forwarded to the document (redisplay, the document counts as changed).
    void didChange() override;
    void invalidate() { didChange(); }
    /// The curve or point selection changed: the views follow, but the document's content did not change.
    void didChangeSelection();

    // ---- timing ----
    _YKTimeValue duration() const { return duration_; }
    /// Undoable; does not touch the transitions.
    void setDuration(_YKTimeValue duration);
    /// The start on the document's timeline (cached); the zero time without a document.
    _YKTimeValue startTime();
    _YKTimeValue endTime();
    void invalidateStartTime() { cachedStartTime_ = YKTimeValueUndefined; }
    /// The render timebase, then the timebase of every movie texture in texture order.
    std::vector<std::shared_ptr<YKTimebase>> timebases() const;
    /// Zero, then the offset of the stack of every movie texture.
    std::vector<_YKTimeValue> timebaseOffsets() const;
    int64_t currentTimebaseIndex() const { return currentTimebaseIndex_; }
    /// Also re-snaps the document's editing time to the timebase now in force.
    void setCurrentTimebaseIndex(int64_t index);
    /// The timebase picked in the timeline; the render timebase when the index is out of range.
    std::shared_ptr<YKTimebase> currentTimebase() const;
    _YKTimeValue currentTimebaseOffset() const;

    // ---- textures and stacks ----
    const std::vector<std::shared_ptr<PMTexture>>& textures() const { return textures_; }
    uint64_t textureCount() const { return textures_.size(); }
    /// Inserts a texture at `index` (at most the count) with its stack (the one attached to the texture when it
    /// comes back, else a new one), renumbers the stacks and lays the transitions out again: those between the
    /// same two images as before keep their channels and their share of the time, those joining the new image
    /// start from the default channels. Undoable, keeping the steps before it: its undo puts back the textures,
    /// stacks, transitions (with their times), editor channels and point tracks it changed, as the very objects
    /// they were, and its redo the ones it made (unless registration is off).
    void insertObjectInTexturesAtIndex(const std::shared_ptr<PMTexture>& texture, uint64_t index);
    void addTexture(const std::shared_ptr<PMTexture>& texture) {
        insertObjectInTexturesAtIndex(texture, textureCount());
    }
    /// Removes the texture at `index` with its stack and every point's track for it, keeps the editors on the
    /// images they showed and lays the transitions out again (the transitions between the same two images keep
    /// their channels and their share of the time; the one replacing the removed image's two spans both and
    /// starts from the default channels). Undoable as an insertion is, keeping the steps before it. An index
    /// outside the textures raises NSRangeException.
    void removeObjectFromTexturesAtIndex(uint64_t index);
    void removeLastTexture() { removeObjectFromTexturesAtIndex(textureCount() - 1); }
    /// `to` is an insertion index counted before the removal; the texture's stack moves with it, and each morph
    /// transition with the two images it joins (the places in time stay; a pair of images that meet only now
    /// gets a new transition). Undoable; nothing for the indexes that move nothing or lie outside. The curves'
    /// tracks do not move.
    void moveTextureFrom(int64_t from, int64_t to);
    /// `moveTextureFrom`, and the same move of every curve's point tracks; one undo step.
    void moveTextureAndStackFrom(int64_t from, int64_t to);
    /// Removes every texture like `removeObjectFromTexturesAtIndex`, then puts the placeholder back; one undo step.
    void removeAllTextures();
    /// Puts `texture` in the place of texture `index` (undoable); stacks, curves and transitions stay. Nothing when
    /// it is already there; an index outside the textures raises NSRangeException.
    void replaceTextureAtIndex(uint64_t index, const std::shared_ptr<PMTexture>& texture);
    /// Reverses the textures and their stacks (the warp stack stays last); undoable. The curves' tracks do not
    /// move.
    void reverseTextures();
    /// `reverseTextures`, and the same reversal of every curve's point tracks; one undo step.
    void reverseTexturesAndStacks();

    // ---- placeholder ----
    /// The resource name of the picture a target shows until it is given one of its own.
    static std::string defaultTextureRepName() { return "start_image3"; }
    /// That picture as an alpha-first bitmap, read once per process and shared by every caller (never edit it in
    /// place). A plain grey picture of the same size stands in when the resource cannot be read.
    static std::shared_ptr<NSBitmapImageRep> defaultTextureRep();
    /// When the target is left without any texture (every image removed, or only missing movies it had were
    /// dropped), puts the placeholder back, without undo and with `hasRealTexture` NO. Operations that may empty
    /// the list call it at their end, so that a removal followed by an addition (the oldest document reader)
    /// does not leave the placeholder in front.
    void restorePlaceholderIfEmpty();
    const std::vector<std::shared_ptr<VLStack>>& stacks() const { return stacks_; }
    uint64_t stackCount() const { return stacks_.size(); }
    /// nullptr for an index outside the stacks.
    VLStack* stackAtIndex(uint64_t index) const;
    /// The last stack.
    VLStack* warpStack() const;
    std::vector<std::shared_ptr<VLStack>> textureStacks() const;
    /// A new stack for every texture and the warp stack, then `updateStacksFromTextures`.
    void createStacksFromTextures();
    /// Marks every stack unassigned (index -1) before the texture list changes.
    void prepareUpdateStacks();
    /// Numbers and names the stacks after the textures, the warp stack last.
    void updateStacksFromTextures();
    /// "A" ... "Z" for 0 ... 25, then as `lettering` goes on (26 is "AA" or "BA").
    static std::string channelSuffixForIndex(uint64_t index, VLPictureLettering lettering);
    /// The letters of picture `index` as the target's document names its pictures (a target without a document
    /// names them as a new document does).
    std::string channelSuffixForIndex(uint64_t index) const;
    std::string channelNameAtIndex(uint64_t index) const;
    /// Names the stacks and transitions again (the document's naming of pictures changed).
    void updateNames();

    // ---- editor channels ----
    /// The channel shown in an editor; `VLPreviewChannel` for an editor never set.
    int32_t channelForEditor(int32_t editor) const;
    void setChannelForEditor(int32_t channel, int32_t editor) { editorChannels_[editor] = channel; }
    /// -1 for the preview, the last stack for the warp channel, else the image channel itself.
    int64_t stackForChannel(int32_t channel) const;
    /// The image of an image channel; nullptr for any other channel.
    std::shared_ptr<PMTexture> textureForChannel(int32_t channel) const;
    /// The channel menu: every image, an empty separator entry, the warp and the preview.
    std::vector<std::string> editorChannelNames() const;

    // ---- curves ----
    const std::vector<std::shared_ptr<VLCurve>>& curves() const { return curves_; }
    uint64_t curveCount() const { return curves_.size(); }
    /// nullptr for an index outside the list.
    std::shared_ptr<VLCurve> curveAtIndex(int64_t index) const;
    /// Replaces the list and adopts every curve; not undoable (the readers use it).
    void setCurves(const std::vector<std::shared_ptr<VLCurve>>& curves);
    /// Undoable: adopts the curve on the default layer, inserts it and selects it alone. An index above the count
    /// raises NSRangeException.
    void addCurve(const std::shared_ptr<VLCurve>& curve, uint64_t index);
    /// A new empty polygon (or Bezier) curve at the end; answers its index.
    uint64_t addCurve();
    uint64_t addBezierCurve();
    /// A closed Bezier ellipse (four anchors with their handles) or rectangle in the frame, y up; answers its index.
    uint64_t addCircleWithFrame(const NSRect& frame);
    uint64_t addSquareWithFrame(const NSRect& frame);
    /// Appends the curves (each undoable) and selects exactly them.
    void addCurves(const std::vector<std::shared_ptr<VLCurve>>& curves);
    /// Undoable (undo puts the curve back on its layer); clears the curve selection. Nothing for an index outside
    /// the list.
    void removeCurveAtIndex(uint64_t index);
    void removeCurve(const VLCurve* curve);
    void removeSelectedCurves();
    uint64_t totalPointCount() const;
    /// The bracket of one drag in the editor, sent to every curve.
    void startManipulatingCurves();
    void stopManipulatingCurves();
    std::vector<std::shared_ptr<VLCurve>>& mutableCurves() { return curves_; }
    /// The points of all curves, curve after curve.
    std::vector<std::shared_ptr<VLPoint>> allPoints() const;
    const std::set<uint64_t>& selectedCurveIndices() const { return selectedCurveIndices_; }
    void setSelectedCurveIndices(const std::set<uint64_t>& indices) { selectedCurveIndices_ = indices; }
    bool selectionContainsCurveWithIndex(uint64_t index) const { return selectedCurveIndices_.count(index) != 0; }
    void resetCurveSelection();
    /// Nothing for an index outside the list or already selected.
    void selectCurveWithIndex(uint64_t index);
    /// Nothing for an index outside the list or not selected.
    void deselectCurveWithIndex(uint64_t index);
    void selectCurvesWithIndexes(const std::set<uint64_t>& indices, bool append);
    void selectAllCurves();
    void deselectAllCurves();
    /// -1 selects nothing, an index in the list selects that curve alone; other indexes are ignored. Posts
    /// `VLCurveSelectionDidChangeNotification`.
    void selectCurveAtIndex(int64_t index);
    /// The selected point of the single selected curve; -1 for none.
    int32_t indexOfSelectedPoint() const { return pi_; }
    /// -1 ... the curve's point count - 1, only while exactly one curve is selected.
    void selectPointAtIndex(int64_t index);
    /// Removes a point of the single selected curve (undoable): on a Bezier curve its whole vertex (handle,
    /// anchor, handle), which leaves no point selected; on a polygon the one point, keeping the selected one.
    /// A curve left without points is removed with them (and the curve selection cleared).
    void removePointAtIndex(int64_t index);

    // ---- faces ----
    /// Looks for faces on every picture (movies are not searched) and adds one set of the face template for each
    /// face of the picture with the most faces, all as one undo step: set k is fitted, on each picture's stack,
    /// into that picture's k-th largest face; a picture with fewer faces, a movie and the warp stack keep the
    /// placement of the first picture that has a k-th face. Nothing without a face or a picture. Raises
    /// NSInternalInconsistencyException when the detector's or the template's resource cannot be read.
    VLFaceDetectionResult detectFace();
    /// One copy of the face template fitted into `frame` (normalized image coordinates, y up) on every stack, at
    /// every time, as one undo step; the new curves become the selection.
    void addFaceWithFrame(const NSRect& frame);

    // ---- keyframes of the curves in the stacks of editors 0 and 1 ----
    /// The stacks of editors 0 and 1, in that order; an editor showing the preview has none.
    std::vector<int64_t> mainEditorStacks() const;
    /// The latest keyframe before the editing time; the editing time when there is none.
    _YKTimeValue timeOfPreviousKeyframe() const;
    /// The earliest keyframe after the editing time; the editing time when there is none.
    _YKTimeValue timeOfNextKeyframe() const;
    /// Keys (or unkeys) the selected curves at `time` in the stacks of editors 0 and 1.
    void setKeyframeAtTime(_YKTimeValue time);
    void unsetKeyframeAtTime(_YKTimeValue time);
    /// The curves at the selected indexes (indexes past the list are skipped).
    std::vector<std::shared_ptr<VLCurve>> selectedCurves() const;
    /// The curves, in list order, active at `time` in each of the stacks given (-1 skips a stack; `second` equal
    /// to `first` is checked once).
    std::vector<std::shared_ptr<VLCurve>> activeCurvesForTime(_YKTimeValue time, int64_t first, int64_t second,
                                                              int64_t third) const;
    /// The curves placed by hand in stack `which` at `time`, in list order.
    std::vector<std::shared_ptr<VLCurve>> referenceCurvesAtTime(_YKTimeValue time, int64_t which) const;

    // ---- smart fit ----
    /// Moves the curves that are not references in stack `which` at `time` by the similarity transform that
    /// carried the reference curves there from the nearest place where they and those curves were set (another
    /// image at the same time, or a neighbouring keyframe). `skip` leaves the edited stack's own keyframes out;
    /// `onlySelectedCurves` fits the selected curves only (selected references included). Changes nothing when no
    /// reference or no such place exists.
    void fitNonReferenceCurvesAtTime(_YKTimeValue time, int64_t which, bool skip, bool onlySelectedCurves = false);
    /// Width over height of the stack's picture; 1 for a stack without one.
    double aspectRatioOfStack(int64_t which) const;

    // ---- render data ----
    /// Only 0 (image morph) exists; other values come only from damaged archives.
    int32_t morphType() const { return morphType_; }
    /// What the engine draws at document time `time`: images and blend from the morph transition running then,
    /// the warp transition running then, landmarks of the curves active in the stacks concerned, and the shown
    /// textures set to their frame. Raises "Morph Type not supported" for a morph type other than 0.
    VLRenderData getRenderDataForTime(_YKTimeValue time, GLContext* context);
    /// Each curve's landmarks on stack `which`, mapped into that stack's place in the render frame.
    PMLandmarkList sourceLandmarksForCurves(const std::vector<std::shared_ptr<VLCurve>>& curves, _YKTimeValue time,
                                            int64_t which, GLContext* context) const;
    PMLandmarkList targetLandmarksForCurves(const std::vector<std::shared_ptr<VLCurve>>& curves, _YKTimeValue time,
                                            int64_t beforeStack, int64_t afterStack,
                                            const VLMorphTransition* morphTransition,
                                            const VLMorphTransition* warpTransition, float morphRatio,
                                            float warpRatio, GLContext* context) const;
    /// Where the whole picture of stack `which` lands in the render frame, as fractions of the frame (the warp
    /// stack uses the first picture); (0, 0, 1, 1) for a stack without a picture or before a render size is known.
    NSRect normalizedTextureRectForStack(int64_t which, GLContext* context) const;

    // ---- layers ----
    /// A new default layer named `VLLayer::defaultLayerName()`, replacing any previous one.
    void createDefaultLayer();
    const std::shared_ptr<VLLayer>& defaultLayer() const { return defaultLayer_; }
    /// The default layer (when there is one) followed by the further layers.
    std::vector<std::shared_ptr<VLLayer>> layers() const;
    /// Replaces the further layers; back pointers are not touched.
    void setLayers(const std::vector<std::shared_ptr<VLLayer>>& layers) { layers_ = layers; }
    /// `index` counts in `layers()` (1 or more). Adopts the layer and gives every transition a motion channel for
    /// it; a null layer or an index outside 1 ... layer count is ignored.
    void insertObjectInLayersAtIndex(const std::shared_ptr<VLLayer>& layer, uint64_t index);
    /// `index` counts in `layers()` (1 or more; the default layer is never removed). The layer's curves move to
    /// the default layer and every transition drops the layer's motion channel.
    void removeObjectFromLayersAtIndex(uint64_t index);
    /// The motion channel each transition had for a layer, kept while the layer is out of the target.
    using LayerMotionChannels =
        std::vector<std::pair<std::shared_ptr<VLMorphTransition>, std::shared_ptr<YKKeyFramedChannel>>>;
    /// Undoable: inserts `layer` at `index` (as `insertObjectInLayersAtIndex`), moves `curves` onto it and gives
    /// each transition of `channels` that channel back for it (the others get a new zero-to-one one).
    void undoableInsertLayer(const std::shared_ptr<VLLayer>& layer, uint64_t index,
                             const std::vector<std::shared_ptr<VLCurve>>& curves = {},
                             const LayerMotionChannels& channels = {});
    /// Undoable: removes a further layer of this target (nothing for the default layer or a layer of another
    /// target); undo brings it back at its place with its curves and, in every transition, its motion channel
    /// with its keys.
    void undoableRemoveLayer(const std::shared_ptr<VLLayer>& layer);
    /// A new layer, not yet inserted, named "<layer_default_name> - n" with the smallest n from 1 that no layer
    /// of the document (of this target, without a document) is named with.
    std::shared_ptr<VLLayer> newNumberedLayer() const;

    // ---- transitions ----
    const std::vector<std::shared_ptr<VLMorphTransition>>& morphTransitions() const { return morphTransitions_; }
    const std::vector<std::shared_ptr<VLMorphTransition>>& warpTransitions() const { return warpTransitions_; }
    /// Morph transitions, then warp transitions.
    std::vector<std::shared_ptr<VLMorphTransition>> transitions() const;
    /// How many `transitions()` there are, and the one at `index` (nullptr past the end), without building the
    /// list: the timeline asks for each transition of every target on every redraw.
    uint64_t transitionCount() const { return morphTransitions_.size() + warpTransitions_.size(); }
    const std::shared_ptr<VLMorphTransition>& transitionAtIndex(uint64_t index) const;
    /// The last of `transitions()`; nullptr when there is none.
    std::shared_ptr<VLMorphTransition> lastTransition() const;
    /// Whether the changes of the target's transitions go untold for now: while the target lays them out anew
    /// or puts them back, which times every one of them, and tells the document once when they all stand.
    bool holdsTransitionNotices() const { return transitionNoticesHeld_ > 0; }
    /// Moves the duration down onto the new render timebase's frames and passes the change on to the
    /// transitions, the stacks and the curves. `oldTimebase` is the one in force before.
    void renderTimebaseChanged(const std::shared_ptr<YKTimebase>& oldTimebase);
    /// Lays out one morph transition between consecutive textures over the duration and one warp transition over
    /// all of it (with zero motion when there are several textures), every one new with its default channels.
    /// Adding, removing and moving images do not: they keep the transitions between the same two images.
    void createTransitionsFromTextures();
    void updateTransitionNames();
    /// The transition at the single selected index of `transitions()`; nullptr unless exactly one is selected.
    std::shared_ptr<VLMorphTransition> selectedTransition() const;
    /// nullptr selects nothing; a transition of another target raises "Not a valid transition".
    void setSelectedTransition(const VLMorphTransition* transition);
    /// A new warp transition up to the end: after the last one, or splitting it at its middle frame when it
    /// already reaches the end. Undoable.
    void addNewWarpTransition();
    /// Removes the transition when it is a warp transition (undoable); clears the transition selection anyway.
    void removeWarpTransition(const VLMorphTransition* transition);
    void undoableInsertWarpTransition(const std::shared_ptr<VLMorphTransition>& transition, uint64_t index);
    void undoableRemoveWarpTransitionAtIndex(uint64_t index);

    // ---- archive ----
    /// Keyed coders only: the layers, curves, textures, transitions, stacks, duration and morph type. A
    /// sequential coder raises "Only support KeyedCoding".
    void encodeWithCoder(NSCoder& coder) const override;
    /// Keyed coders only (else NSInvalidArchiveOperationException). Reads the current keys and the legacy ones
    /// ("VL_duration" in seconds, the single "VL_transitions" list), then makes the target consistent whatever
    /// the archive held: one stack per texture plus the warp stack, one morph transition between consecutive
    /// textures, one track per stack in every point. Duplicated objects, a duration that is not a finite time
    /// and a target whose repair would grow without bound raise NSInvalidUnarchiveOperationException.
    void initWithCoder(NSCoder& coder) override;
    /// Set when the archive held the legacy duration in seconds: the document converts the target from a 1 ms
    /// timebase to its render timebase (`renderTimebaseChanged`) after reading.
    bool needsTimebaseUpdate() const { return needsTimebaseUpdate_; }
    /// Sent by the document once it has read everything: time checks of every curve, then the movie names.
    void finishedReadingDocument();
    /// Names each movie texture's timebase after its image channel.
    void updateTimebaseNamesFromTextures();
    /// NO while the target holds only the placeholder picture.
    bool hasRealTexture() const { return hasRealTexture_; }

private:
    /// What adding, removing or moving an image changes of the target (VLMorphTargetTextures.cpp), kept by the
    /// undo step.
    struct TextureListState;
    std::shared_ptr<const TextureListState> textureListState() const;
    /// Makes `state` the target's again, registering the return to the state it replaces.
    void restoreTextureListState(const std::shared_ptr<const TextureListState>& state);
    /// Registers the return to the target's state as it is now as one undo step (unless registration is off), and
    /// answers the manager the edit that follows pauses, so that its own changes join no other step; nullptr when
    /// nothing was registered.
    NSUndoManager* registerTextureListUndo();

    // The transition layout (VLMorphTargetTransitionLayout.cpp).
    /// A transition's start and end, relative to the target's start.
    using TransitionSpan = std::pair<_YKTimeValue, _YKTimeValue>;
    /// The transitions as they joined the pictures before a change of the picture list: morph transition k went
    /// from the picture of stack k to that of stack k + 1.
    struct PictureTransitions {
        std::vector<std::shared_ptr<VLStack>> stacks;
        std::vector<std::shared_ptr<VLMorphTransition>> morphs;
        std::vector<std::shared_ptr<VLMorphTransition>> warps;
        uint64_t pictures = 0;
        std::shared_ptr<VLMorphTransition> selected;
        /// Each stack's place in `stacks`, so that a layout of n transitions looks each up once, not n times.
        std::unordered_map<const VLStack*, uint64_t> placeOfStack;
        /// The morph transition that went from the picture of `from` to that of `to`, or nullptr.
        std::shared_ptr<VLMorphTransition> joining(const VLStack* from, const VLStack* to) const;
    };
    PictureTransitions pictureTransitions() const;
    /// The spans of the default layout of `pictures` pictures: the duration split evenly between them, each inner
    /// bound moved down onto a frame.
    std::vector<TransitionSpan> defaultMorphTransitionSpans(uint64_t pictures);
    /// Whether `morphs` lie exactly where the default layout of their pictures puts them.
    bool liesAsByDefault(const std::vector<std::shared_ptr<VLMorphTransition>>& morphs);
    /// The spans after pictures were added or removed: the transitions between pictures that stayed, and the
    /// holds of those pictures between transitions, keep their share of the duration beside each other (their
    /// very bounds while the first and last pictures stay); new pictures between two that stayed share the time
    /// of the transition they came into, a new one at either end brings the average length along, and the time
    /// of a picture removed at an end goes to all in proportion. A layout that lay as the default one stays
    /// even, however many pictures come. The default layout when there was none to keep.
    std::vector<TransitionSpan> spansKeepingShares(const PictureTransitions& before);
    /// A new transition of this target over `span`, with the default channels.
    std::shared_ptr<VLMorphTransition> newTransition(const TransitionSpan& span);
    /// The one warp transition of the default layout.
    std::shared_ptr<VLMorphTransition> defaultWarpTransition();
    /// One morph transition over each of `spans` between consecutive pictures: the very transition that joined
    /// the same two pictures in `before` (given the span), else a new one.
    std::vector<std::shared_ptr<VLMorphTransition>> morphTransitionsJoining(const PictureTransitions& before,
                                                                            const std::vector<TransitionSpan>& spans);
    /// After pictures were added or removed: the transitions between the same two pictures as `before` keep
    /// their channels and their share of the time (see spansKeepingShares), and the warp transitions stay while
    /// the target keeps one picture or keeps several.
    void layOutTransitionsKeeping(const PictureTransitions& before);
    /// After a picture was moved: the transitions keep their places in time, and each goes with its two pictures.
    void keepTransitionsOfMovedPictures(const PictureTransitions& before);
    /// Selects `selected` again wherever it is now; nothing when it is gone.
    void selectTransitionAgain(const std::shared_ptr<VLMorphTransition>& selected);
    /// Runs `retime` with the transitions' notices held (see holdsTransitionNotices); the caller tells the
    /// document of the change afterwards.
    void retimingTransitions(const std::function<void()>& retime);
    /// targetLandmarksForCurves, also handing back each curve's landmarks in the pictures before and after the
    /// morph (appended to `sources` and `destinations` where given) from the same derivation.
    PMLandmarkList transitionLandmarks(const std::vector<std::shared_ptr<VLCurve>>& curves, _YKTimeValue time,
                                       int64_t beforeStack, int64_t afterStack,
                                       const VLMorphTransition* morphTransition,
                                       const VLMorphTransition* warpTransition, float morphRatio, float warpRatio,
                                       GLContext* context, PMLandmarkList* sources,
                                       PMLandmarkList* destinations) const;
    /// Stores the selection and posts `VLSelectedTransitionDidChangeNotification` when it differs.
    void setSelectedTransitionIndexes(std::set<uint64_t> indexes);
    // The repairs of a decoded target, in the order `initWithCoder` runs them (textures and layers first).
    void adoptDecodedStacks(std::vector<std::shared_ptr<VLStack>> stored);
    void adoptDecodedTransitions(std::vector<std::shared_ptr<VLMorphTransition>> morphs,
                                 std::vector<std::shared_ptr<VLMorphTransition>> warps);
    void adoptDecodedCurves(std::vector<std::shared_ptr<VLCurve>> curves);

    /// The placeholder this target added, to tell it apart from a picture of the user's.
    std::weak_ptr<PMTexture> placeholderTexture_;
    VLDocument* document_ = nullptr;
    int64_t currentTimebaseIndex_ = 0;
    std::shared_ptr<VLLayer> defaultLayer_;
    std::vector<std::shared_ptr<VLLayer>> layers_;
    std::vector<std::shared_ptr<VLCurve>> curves_;
    std::vector<std::shared_ptr<PMTexture>> textures_;
    std::vector<std::shared_ptr<VLStack>> stacks_;
    std::vector<std::shared_ptr<VLMorphTransition>> morphTransitions_;
    std::vector<std::shared_ptr<VLMorphTransition>> warpTransitions_;
    /// The warp transitions of the case the target left when it went from one picture to several or back, as the
    /// user left them: they come back when it returns (not archived).
    std::vector<std::shared_ptr<VLMorphTransition>> warpsOfOnePicture_;
    std::vector<std::shared_ptr<VLMorphTransition>> warpsOfSeveralPictures_;
    int transitionNoticesHeld_ = 0;
    std::set<uint64_t> selectedCurveIndices_;
    std::set<uint64_t> selectedTransitionIndexes_;
    std::map<int32_t, int32_t> editorChannels_{{0, 0}, {1, VLWarpChannel}};
    int32_t pi_ = -1;
    bool hasRealTexture_ = false;
    bool needsTimebaseUpdate_ = false;
    int32_t morphType_ = 0;
    _YKTimeValue duration_ = YKTimeValueZero;
    _YKTimeValue cachedStartTime_ = YKTimeValueUndefined;
};
