#pragma once
#include "VLFaceDetection.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class VLDocument;
class VLMorphTarget;

/// One of the document window's editor panes, as the document drives it (the user interface implements it).
class VLEditorPane {
public:
    virtual ~VLEditorPane() = default;
    /// 0, 1 or 2, fixed when the pane is made.
    virtual int32_t editorID() const = 0;
    /// The pane's editing mode (see VLEditorStateForTool); the pane redraws.
    virtual void setState(int32_t state) = 0;
    /// The channel the target shows in this pane changed; the pane redraws.
    virtual void editedChannelDidChange() = 0;
};

/// The channel pop-up of an editor pane (the user interface implements it).
class VLChannelPopUp {
public:
    virtual ~VLChannelPopUp() = default;
    /// The ID of the pane the pop-up belongs to.
    virtual int32_t tag() const = 0;
    /// Replaces the items by one per title; an empty title is a separator.
    virtual void setItemTitles(const std::vector<std::string>& titles) = 0;
    virtual int64_t numberOfItems() const = 0;
    /// Called only with 0 ... numberOfItems() - 1.
    virtual void selectItemAtIndex(int64_t index) = 0;
    /// -1 when nothing is selected.
    virtual int64_t indexOfSelectedItem() const = 0;
};

/// What choosing a tool does to the editor panes.
struct VLToolEditorState {
    int32_t editorState;
    /// The tool edits whole new shapes, so the target's curve selection is cleared first.
    bool deselectsCurves;
};

/// Tools 0 to 5 (pointer, then the drawing tools, then the keyframe tool); nullopt for any other index, which
/// changes nothing.
std::optional<VLToolEditorState> VLEditorStateForTool(int64_t toolIndex);

/// The document's editor tools: the tool choice shared by the three panes, the channel pop-ups of panes 0 and
/// 1 kept in step with the selected target, and the menu and button actions on that target's curves and
/// keyframes at the editing time. Every action that edits is one undo step; without a selected target the
/// actions do nothing.
///
/// The panes and pop-ups belong to the document window; they are not owned here and must be removed (set
/// empty) before they go.
class VLEditorTools {
public:
    explicit VLEditorTools(VLDocument& document) : document_(document) {}

    void setEditorViews(std::vector<VLEditorPane*> panes) { panes_ = std::move(panes); }
    const std::vector<VLEditorPane*>& editorViews() const { return panes_; }
    /// The pop-ups of panes 0 and 1, in that order.
    void setChannelPopUps(std::vector<VLChannelPopUp*> popUps) { popUps_ = std::move(popUps); }

    /// Fills every pop-up with the selected target's channel names (its images, a separator, the warp, the
    /// preview) and selects in pop-ups 0 and 1 the channel the target shows in panes 0 and 1.
    void refreshChannelPopUps();
    /// The user chose an item of `popUp`: an image, else the preview (last item), else the warp (the separator
    /// too). The target shows it in the pane whose ID is the pop-up's tag, and that pane redraws. Nothing while
    /// the pop-up has no selection.
    void changeEditedChannel(const VLChannelPopUp& popUp);
    /// A row chosen in the images list (-1 for none): an image's row shows that image in pane 1.
    void editImage(int64_t selectedRow);
    /// The first pane with that ID; nullptr when none.
    VLEditorPane* editorViewWithID(int32_t editorID) const;
    void setEditorState(int32_t state);

    /// The document's tool choice.
    int64_t selectedToolIndex() const;
    /// Stores the index in the document and applies VLEditorStateForTool to the panes (deselecting the target's curves first
    /// where the tool asks for it).
    void setSelectedToolIndex(int64_t index);

    /// A closed curve along the border of the picture (its four corners), named "add_frame".
    void addFrame();
    /// Face detection on the selected target's pictures (see VLMorphTarget::detectFace); the result tells which
    /// alert to show.
    VLFaceDetectionResult detectFace();
    /// Reverses the order of the selected target's images with their stacks and the curves' tracks, one step
    /// named "undo_reverse_images".
    void reverseImageOrder();
    /// Copies curve positions between the images of panes 0 and 1: from pane 1 to pane 0 when `senderTag` is
    /// not 0, else from pane 0 to pane 1; every curve when `allCurves` (Shift held), else the selected ones.
    /// Nothing when either pane shows the preview.
    void copyCurve(int64_t senderTag, bool allCurves);
    /// Places the handles of the selected curves from their anchors again.
    void recomputeAutoBezier();
    /// Keys the selected curves at the editing time in the stacks of panes 0 and 1, recording or not.
    void setKeyframe();
    /// Removes those keyframes.
    void unsetKeyframe();

    /// Whether each action would change anything now; a menu shows the others disabled. Adding a frame needs a
    /// selected target; detecting faces a picture (not a movie); reversing two images or more; copying
    /// curves two panes showing different stacks and curves to copy (the selected ones, or any with
    /// `allCurves`); recomputing handles and setting keyframes a selected curve (and for keys, a pane that is no
    /// preview); unsetting a keyframe a selected curve keyed at the editing time, with another key to keep, on the
    /// stack of pane 0 or 1.
    bool canAddFrame() const;
    bool canDetectFace() const;
    bool canReverseImageOrder() const;
    bool canCopyCurve(int64_t senderTag, bool allCurves) const;
    bool canRecomputeAutoBezier() const;
    bool canSetKeyframe() const;
    bool canUnsetKeyframe() const;

private:
    VLMorphTarget* target() const;

    VLDocument& document_;
    std::vector<VLEditorPane*> panes_;
    std::vector<VLChannelPopUp*> popUps_;
};
