#pragma once
#include "YKSplitView.h"

class QWidget;
class YKStackedView;

/// The document window's three split views and their rules: the editing area above the timeline (`timeSV`), the
/// main area beside the inspector (`toolsSV`) and the three editor panes side by side (`editorSplitView`). The
/// timeline keeps its height and the inspector its width when the window is resized. The inspector's divider can
/// be dragged to widen the inspector, never narrower than the width it was prepared with, nor so wide that three
/// narrowest editor panes no longer fit beside it; the width the user gives it is the one it keeps. The timeline
/// cannot be dragged shorter than its height, and every editor pane stays at least 260 points wide while the user
/// drags.
class VLDocumentWindowLayout : public YKSplitViewDelegate {
public:
    VLDocumentWindowLayout(YKSplitView* timeSV, YKSplitView* toolsSV, YKSplitView* editorSplitView);

    /// Measures the timeline's height and the inspector's width as laid out now; they stay the fixed sizes of
    /// those panes (until then a resize shares the room as usual), and the inspector is never dragged narrower
    /// than that. Places the editor dividers at thirds.
    void prepare();
    double timelineHeight() const { return timelineHeight_; }
    /// The inspector's width: as prepared, then as the user last dragged it.
    double toolsWidth() const { return toolsWidth_; }
    /// The narrowest the user can drag the inspector: its width as prepared.
    double narrowestToolsWidth() const { return narrowestToolsWidth_; }

    /// Editor 0 alone, or the three panes back in thirds.
    void toggleEditor();
    /// The preview (editor 2) alone, or the three panes back in thirds.
    void togglePreview();
    /// Collapses the timeline, or reopens it 120 points high.
    void toggleTimeline();
    /// Collapses the inspector, or reopens it at the width it keeps (`toolsWidth`).
    void toggleInfo();
    /// Alternates the inspector's first pane between 480 and 230 points high; nothing while it is collapsed.
    static void maximizeImagePane(YKStackedView& inspector, QWidget& firstPane);

    /// The coordinate of divider `index` as the rules measure it: the far edge of the pane before it plus the
    /// divider's thickness (for the last divider, the far edge of the last pane plus the thickness).
    static double positionOfDivider(const YKSplitView& view, int index);

    double constrainMinCoordinate(const YKSplitView& view, double proposed, int dividerIndex) override;
    double constrainMaxCoordinate(const YKSplitView& view, double proposed, int dividerIndex) override;
    bool shouldCollapseSubviewForDoubleClickOnDivider(const YKSplitView& view, int subview, int dividerIndex) override;
    std::optional<QList<int>> sizesAfterResize(const YKSplitView& view) override;
    void splitViewDidDragDivider(const YKSplitView& view, int dividerIndex) override;

private:
    YKSplitView* timeSV_;
    YKSplitView* toolsSV_;
    YKSplitView* editorSplitView_;
    bool prepared_ = false;
    double timelineHeight_ = 0;
    double toolsWidth_ = 0;
    double narrowestToolsWidth_ = 0;
};
