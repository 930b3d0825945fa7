#pragma once
#include "NSGeometry.h"
#include "YKTimeValue.h"

#include <cstdint>
#include <memory>
#include <vector>

class GLContext;
class NSNotificationCenter;
class NSUndoManager;
class VLMorphTarget;
class YKTimebase;

/// One morph project: an ordered list of morph targets played one after the other in project time, the
/// target being edited, the render timebase (the frame rate), the editing time and time selection, the undo
/// manager of every model edit and a private notification centre for the model's own notifications.
///
/// Ownership: the document owns its targets (std::shared_ptr) and outlives them; each target points back with a
/// plain pointer, and so on down the chain target -> stack, layer, transition, curve -> point -> track. A
/// change anywhere climbs that chain to `didChange`.
class VLDocument {
public:
    /// A 1/24 s render timebase, the zero editing time and one selected target.
    VLDocument();
    ~VLDocument();
    VLDocument(const VLDocument&) = delete;
    VLDocument& operator=(const VLDocument&) = delete;

    NSUndoManager* undoManager() const { return undoManager_.get(); }
    /// The centre of the model's own notifications (curve states, stack animation, transition extents).
    NSNotificationCenter& notificationCenter() const { return *notificationCenter_; }

    // ---- time ----
    const std::shared_ptr<YKTimebase>& renderTimebase() const { return renderTimebase_; }
    _YKTimeValue editingTime() const { return editingTime_; }
    void setEditingTime(_YKTimeValue time) { editingTime_ = time; }
    /// The selected target's current timebase, or the render timebase when none is selected.
    std::shared_ptr<YKTimebase> editingTimebase() const;
    /// The selected target's current timebase offset, or the zero time.
    _YKTimeValue editingTimebaseOffset() const;
    _YKTimeValue timeSelectionStart() const { return timeSelectionStart_; }
    _YKTimeValue timeSelectionStop() const { return timeSelectionStop_; }
    void setTimeSelectionStart(_YKTimeValue time) { timeSelectionStart_ = time; }
    void setTimeSelectionStop(_YKTimeValue time) { timeSelectionStop_ = time; }
    /// Whether edits of a point insert keyframes (else they move the keyframe in force). On unless an explicit
    /// command turns it off.
    bool isRecording() const { return isRecording_; }
    void setIsRecording(bool recording) { isRecording_ = recording; }
    /// Width and height of the rendered frames in whole pixels; 0 x 0 until a picture fixes them.
    NSSize renderSize() const { return renderSize_; }
    void setRenderSize(NSSize size) { renderSize_ = size; }
    /// The size the frames are drawn at in `context`. The contexts set no size limit yet, so this is the render
    /// size for every context.
    NSSize renderSizeForContext(const GLContext* /*context*/) const { return renderSize_; }
    /// The image the warp channel is drawn over: always the first.
    uint64_t textureIndexForWrapChannel() const { return 0; }

    // ---- targets ----
    const std::vector<std::shared_ptr<VLMorphTarget>>& morphTargets() const { return morphTargets_; }
    /// Undoable; the target joins this document and becomes the selected one.
    void insertObjectInMorphTargetsAtIndex(const std::shared_ptr<VLMorphTarget>& target, uint64_t index);
    /// Undoable; selects the target now at the index, or the one before when the last was removed.
    void removeObjectFromMorphTargetsAtIndex(uint64_t index);
    VLMorphTarget* selectedMorphTarget() const { return selectedMorphTarget_; }
    /// Nothing when already selected; nullptr selects nothing.
    void setSelectedMorphTarget(VLMorphTarget* target);
    /// The sum of the durations of the targets before `target` (of all, when it is not in the list).
    _YKTimeValue startingTimeOfTarget(const VLMorphTarget* target) const;
    _YKTimeValue totalDuration() const;
    void invalidateTargetStartTimes();

    // ---- change propagation ----
    /// Every model change ends here: the editor panes need redisplay and the document counts as changed (so that
    /// closing it asks to save, also after the edits that register no undo).
    void didChange();
    bool needsDisplay() const { return needsDisplay_; }
    void setNeedsDisplay(bool needsDisplay) { needsDisplay_ = needsDisplay; }
    /// Whether the document holds changes not saved.
    bool isDocumentEdited() const { return changeCount_ != 0; }
    /// Saving clears the count.
    void updateChangeCountCleared() { changeCount_ = 0; }

private:
    std::unique_ptr<NSUndoManager> undoManager_;
    std::unique_ptr<NSNotificationCenter> notificationCenter_;
    std::shared_ptr<YKTimebase> renderTimebase_;
    _YKTimeValue editingTime_ = YKTimeValueZero;
    _YKTimeValue timeSelectionStart_ = YKTimeValueZero;
    _YKTimeValue timeSelectionStop_ = YKTimeValueZero;
    bool isRecording_ = true;
    NSSize renderSize_;
    std::vector<std::shared_ptr<VLMorphTarget>> morphTargets_;
    VLMorphTarget* selectedMorphTarget_ = nullptr;
    bool needsDisplay_ = false;
    uint64_t changeCount_ = 0;
};
