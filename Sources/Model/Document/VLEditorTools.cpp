/*
 * Applies tool choices, channel pop-ups and curve commands to the document's selected morph
 * target. The target is looked up anew on each call rather than kept, so a changed selection takes
 * effect at once, and commands that need a target return early without one. A channel choice is
 * stored in the target first and only then announced to the pane. Commands that edit curves or the
 * picture order open an undo group before their first change, so one command stays one step. The
 * const queries at the end tell whether such a command has something to work on at the moment.
 */
#include "VLEditorTools.h"

#include "NSUndoManager.h"
#include "VLCurve.h"
#include "VLDocument.h"
#include "VLModelStrings.h"
#include "VLMorphTarget.h"
#include "VLRecordingScope.h"
#include "VLUndoGroup.h"
#include "YKDebug.h"

#include <algorithm>
#include <utility>
#include <vector>

// The table is indexed by the tool's position, so its order matters. Index 1 gives state 8 and
// deselects the curves, index 5 gives state 6 and keeps them; -1 or 6 falls outside and gives
// nothing.
std::optional<VLToolEditorState> VLEditorStateForTool(int64_t toolIndex) {
    static constexpr VLToolEditorState states[] = {{1, false}, {8, true}, {3, true}, {4, true}, {5, true}, {6, false}};
    if (toolIndex < 0 || toolIndex >= static_cast<int64_t>(std::size(states)))
        return std::nullopt;
    return states[toolIndex];
}

VLMorphTarget* VLEditorTools::target() const {
    return document_.selectedMorphTarget();
}

// ---- panes and pop-ups ---------------------------------------------------------------------------------------

void VLEditorTools::refreshChannelPopUps() {
    // Titles go into every pop-up before any item is chosen, because the warp and preview
    // positions are counted back from the end of the list. Only the first two pop-ups get a
    // selection, taken from the editors with the same index.
    VLMorphTarget* t = target();
    if (popUps_.empty() || !t)
        return;
    const std::vector<std::string> names = t->editorChannelNames();
    for (VLChannelPopUp* popUp : popUps_)
        popUp->setItemTitles(names);
    const int64_t items = popUps_[0]->numberOfItems();
    for (std::size_t i = 0; i < popUps_.size() && i < 2; ++i) {
        const int32_t channel = t->channelForEditor(static_cast<int32_t>(i));
        // Picture channels are their own item index. With five items, the warp is item 3 and the
        // preview item 4.
        const int64_t item = channel == VLWarpChannel      ? items - 2
                             : channel == VLPreviewChannel ? items - 1
                                                           : channel;
        // A list with a single item would put the warp at -1; such a position leaves the selection
        // as it is.
        if (item >= 0 && item < popUps_[i]->numberOfItems())
            popUps_[i]->selectItemAtIndex(item);
    }
}

// The reverse of the mapping in refreshChannelPopUps; both must change together. The pop-up's tag
// serves as the editor ID.
void VLEditorTools::changeEditedChannel(const VLChannelPopUp& popUp) {
    VLMorphTarget* t = target();
    const int64_t chosen = popUp.indexOfSelectedItem();
    if (!t || chosen < 0)
        return;
    const int64_t items = popUp.numberOfItems();
    // With two pictures and four items, 0 and 1 are pictures, 3 is the preview and 2, the
    // remaining one, the warp.
    const int32_t channel = chosen < static_cast<int64_t>(t->textureCount()) ? static_cast<int32_t>(chosen)
                            : chosen == items - 1                             ? VLPreviewChannel
                                                                              : VLWarpChannel;
    t->setChannelForEditor(channel, popUp.tag());
    if (VLEditorPane* pane = editorViewWithID(popUp.tag()))
        pane->editedChannelDidChange();
}

void VLEditorTools::editImage(int64_t selectedRow) {
    VLMorphTarget* t = target();
    if (!t || selectedRow < 0 || selectedRow >= static_cast<int64_t>(t->textureCount()))
        return;
    // The pop-up only mirrors the choice: the channel of editor 1 is set below even when there is
    // no second pop-up.
    if (popUps_.size() > 1 && selectedRow < popUps_[1]->numberOfItems())
        popUps_[1]->selectItemAtIndex(selectedRow);
    t->setChannelForEditor(static_cast<int32_t>(selectedRow), 1);
    if (VLEditorPane* pane = editorViewWithID(1))
        pane->editedChannelDidChange();
}

VLEditorPane* VLEditorTools::editorViewWithID(int32_t editorID) const {
    for (VLEditorPane* pane : panes_)
        if (pane->editorID() == editorID)
            return pane;
    return nullptr;
}

void VLEditorTools::setEditorState(int32_t state) {
    for (VLEditorPane* pane : panes_)
        pane->setState(state);
}

int64_t VLEditorTools::selectedToolIndex() const {
    return document_.selectedToolIndex();
}

void VLEditorTools::setSelectedToolIndex(int64_t index) {
    // The document keeps the index even when the table has no entry for it; the panes then stay in
    // their previous state.
    document_.setSelectedToolIndex(index);
    YKLogVerbose("setSelectedToolIndex: {}", index);
    const auto tool = VLEditorStateForTool(index);
    if (!tool)
        return;
    if (tool->deselectsCurves)
        if (VLMorphTarget* t = target())
            t->deselectAllCurves();
    setEditorState(tool->editorState);
}

// ---- actions -------------------------------------------------------------------------------------------------

void VLEditorTools::addFrame() {
    VLMorphTarget* t = target();
    if (!t)
        return;
    VLUndoGroup group(document_.undoManager());
    // addCurve's result is the index under which the new curve is fetched back.
    const auto curve = t->curveAtIndex(static_cast<int64_t>(t->addCurve()));
    curve->setIsClosed(true);
    // The corners run around the unit square in order, so closing the curve joins (0, 1) to (0, 0)
    // without crossing edges.
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const auto& corner : corners)
        curve->addPointWithCoords(corner);
    group.setActionName(VLLocalizedString("add_frame"));
}

VLFaceDetectionResult VLEditorTools::detectFace() {
    VLMorphTarget* t = target();
    return t ? t->detectFace() : VLFaceDetectionResult{};
}

void VLEditorTools::reverseImageOrder() {
    VLMorphTarget* t = target();
    if (!t)
        return;
    VLUndoGroup group(document_.undoManager());
    t->reverseTexturesAndStacks();
    group.setActionName(VLLocalizedString("undo_reverse_images"));
}

namespace {

/// The stacks a copy of curves goes from and to: pane 1's to pane 0's for a sender tag other than 0, else the
/// other way; -1 for a pane showing the preview.
std::pair<int64_t, int64_t> copyStacks(const VLMorphTarget& target, int64_t senderTag) {
    const int32_t sourcePane = senderTag != 0 ? 1 : 0;
    return {target.stackForChannel(target.channelForEditor(sourcePane)),
            target.stackForChannel(target.channelForEditor(1 - sourcePane))};
}

} // namespace

void VLEditorTools::copyCurve(int64_t senderTag, bool allCurves) {
    VLMorphTarget* t = target();
    if (!t)
        return;
    const auto [from, to] = copyStacks(*t, senderTag);
    // This check must precede the unsigned casts below, where -1 would become a huge stack index.
    // Returning here also avoids opening an undo group for nothing.
    if (from < 0 || to < 0)
        return;
    VLUndoGroup group(document_.undoManager());
    group.setActionName(VLLocalizedString(senderTag != 0 ? "undo_copy_curves_left" : "undo_copy_curves_right"));
    for (const auto& curve : allCurves ? t->curves() : t->selectedCurves())
        curve->duplicateStackFrom(static_cast<uint64_t>(from), static_cast<uint64_t>(to));
}

void VLEditorTools::recomputeAutoBezier() {
    VLMorphTarget* t = target();
    if (!t)
        return;
    VLUndoGroup group(document_.undoManager());
    group.setActionName(VLLocalizedString("undo_recompute_auto_bezier"));
    for (const auto& curve : t->selectedCurves())
        curve->setAutoBezierHandles();
}

void VLEditorTools::setKeyframe() {
    VLMorphTarget* t = target();
    if (!t)
        return;
    VLUndoGroup group(document_.undoManager());
    group.setActionName(VLLocalizedString("undo_set_keyframe"));
    // Declared after the group, so it is destroyed first and recording ends while the undo group
    // is still open.
    VLRecordingScope recording(&document_, true);
    t->setKeyframeAtTime(document_.editingTime());
}

void VLEditorTools::unsetKeyframe() {
    VLMorphTarget* t = target();
    if (!t)
        return;
    VLUndoGroup group(document_.undoManager());
    group.setActionName(VLLocalizedString("undo_unset_keyframe"));
    t->unsetKeyframeAtTime(document_.editingTime());
}

// ---- what the actions can do now -----------------------------------------------------------------------------

bool VLEditorTools::canAddFrame() const {
    return target() != nullptr;
}

bool VLEditorTools::canDetectFace() const {
    const VLMorphTarget* t = target();
    // The two iterators come from separate calls, so textures() has to return a reference to one
    // list, not a copy. One picture that is no movie is enough.
    return t && std::any_of(t->textures().begin(), t->textures().end(),
                            [](const auto& texture) { return !texture->isMovieTexture(); });
}

bool VLEditorTools::canReverseImageOrder() const {
    const VLMorphTarget* t = target();
    return t && t->textureCount() > 1;
}

bool VLEditorTools::canCopyCurve(int64_t senderTag, bool allCurves) const {
    const VLMorphTarget* t = target();
    if (!t)
        return false;
    const auto [from, to] = copyStacks(*t, senderTag);
    // Two panes can show the same stack; copying is not offered then, nor when the curves
    // concerned are none.
    return from >= 0 && to >= 0 && from != to && !(allCurves ? t->curves().empty() : t->selectedCurves().empty());
}

bool VLEditorTools::canRecomputeAutoBezier() const {
    const VLMorphTarget* t = target();
    return t && !t->selectedCurves().empty();
}

bool VLEditorTools::canSetKeyframe() const {
    const VLMorphTarget* t = target();
    return t && !t->selectedCurves().empty() && !t->mainEditorStacks().empty();
}

// True as soon as one selected curve has a keyframe at the editing time in a main editor's stack
// and at least one more in that stack. A curve keyed at two times qualifies at either; a curve's
// only keyframe does not count.
bool VLEditorTools::canUnsetKeyframe() const {
    const VLMorphTarget* t = target();
    if (!t)
        return false;
    const _YKTimeValue now = document_.editingTime();
    for (const auto& curve : t->selectedCurves())
        for (const int64_t stack : t->mainEditorStacks())
            if (curve->isKeyframeAtTime(now, stack) && curve->keyframeTimesOfStack(uint64_t(stack)).size() > 1)
                return true;
    return false;
}
