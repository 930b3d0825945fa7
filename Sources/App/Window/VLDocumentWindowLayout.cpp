/*
 * Sizes the panes of three nested split views by acting as their shared delegate. The views call
 * back for drag limits, double-click folding and resize sizes, and each callback tells them apart
 * by comparing addresses. `prepare` has to run once the views have real geometry, because the
 * sizes it measures feed the limits, the resize rule and the inspector's reopening. The toggles
 * move dividers directly and read the collapsed state from the views, so no separate flag can get
 * out of step.
 */
#include "VLDocumentWindowLayout.h"

#include "YKStackedView.h"

#include <QWidget>

namespace {

constexpr double kNarrowestEditor = 260;

} // namespace

// None of the views may be null. They call back into this object, so it has to stay alive while
// they can still resize or be dragged.
VLDocumentWindowLayout::VLDocumentWindowLayout(YKSplitView* timeSV, YKSplitView* toolsSV, YKSplitView* editorSplitView)
    : timeSV_(timeSV), toolsSV_(toolsSV), editorSplitView_(editorSplitView) {
    for (YKSplitView* view : {timeSV, toolsSV, editorSplitView})
        view->setDelegate(this);
}

void VLDocumentWindowLayout::prepare() {
    prepared_ = true;
    timelineHeight_ = timeSV_->widget(1) ? timeSV_->widget(1)->height() : 0;
    toolsWidth_ = toolsSV_->widget(1) ? toolsSV_->widget(1)->width() : 0;
    narrowestToolsWidth_ = toolsWidth_;
    // With a width of 1000 and dividers of 10, W is 980 and the dividers go to 323.4 and 656.8;
    // the second offset skips the first divider's thickness.
    const double thickness = editorSplitView_->dividerThickness();
    const double W = editorSplitView_->width() - 2 * thickness;
    editorSplitView_->setPositionOfDividerAtIndex(0.33 * W, 0);
    editorSplitView_->setPositionOfDividerAtIndex(0.66 * W + thickness, 1);
}

double VLDocumentWindowLayout::positionOfDivider(const YKSplitView& view, int index) {
    return view.dividerStart(index) + view.dividerThickness();
}

double VLDocumentWindowLayout::constrainMinCoordinate(const YKSplitView& view, double, int dividerIndex) {
    if (&view == timeSV_ && dividerIndex == 0)
        return 10;
    if (&view == toolsSV_ && dividerIndex == 0) // the editing area keeps room for three editors
        return 3 * kNarrowestEditor + 2 * editorSplitView_->dividerThickness();
    if (&view == editorSplitView_) {
        if (dividerIndex == 0)
            return kNarrowestEditor;
        // With divider 0 starting at 300 and 10 thick, the limit is 310 + 260 = 570.
        if (dividerIndex == 1)
            return positionOfDivider(view, 0) + kNarrowestEditor;
    }
    return 10;
}

double VLDocumentWindowLayout::constrainMaxCoordinate(const YKSplitView& view, double, int dividerIndex) {
    if (&view == timeSV_ && dividerIndex == 0)
        return view.height() - view.dividerThickness() - timelineHeight_;
    // Uses the prepared width, not `toolsWidth_`, so an inspector that was widened can be dragged
    // back.
    if (&view == toolsSV_ && dividerIndex == 0)
        return view.width() - view.dividerThickness() - narrowestToolsWidth_;
    if (&view == editorSplitView_) {
        if (dividerIndex == 0)
            return positionOfDivider(view, 1) - kNarrowestEditor;
        if (dividerIndex == 1)
            return positionOfDivider(view, 2) - kNarrowestEditor;
    }
    return 10000;
}

bool VLDocumentWindowLayout::shouldCollapseSubviewForDoubleClickOnDivider(const YKSplitView& view, int subview,
                                                                          int dividerIndex) {
    // A double-click on the divider folds the timeline or the inspector away.
    return (&view == timeSV_ || &view == toolsSV_) && dividerIndex == 0 && subview == 1;
}

std::optional<QList<int>> VLDocumentWindowLayout::sizesAfterResize(const YKSplitView& view) {
    // The timeline and the inspector keep their size (or 0 while collapsed); the editing area takes the change.
    // Before their sizes are measured, the panes share as usual.
    if (prepared_ && (&view == timeSV_ || &view == toolsSV_)) {
        // A height of 900 with a divider of 10 and a timeline of 200 gives 690 and 200, or 890 and
        // 0 while collapsed.
        const double fixed = view.isSubviewCollapsed(1) ? 0 : (&view == timeSV_ ? timelineHeight_ : toolsWidth_);
        const int length = view.lengthAlongSplit();
        return QList<int>{int(length - view.dividerThickness() - fixed), int(fixed)};
    }
    return std::nullopt;
}

// A collapsed inspector is skipped, since storing its size would lose the width to reopen at.
void VLDocumentWindowLayout::splitViewDidDragDivider(const YKSplitView& view, int dividerIndex) {
    // The width the user gives the inspector is the one a resize keeps (and a reopened inspector gets back).
    if (&view == toolsSV_ && dividerIndex == 0 && !view.isSubviewCollapsed(1))
        toolsWidth_ = view.sizes()[1];
}

void VLDocumentWindowLayout::toggleEditor() {
    const int width = editorSplitView_->width();
    // The divider with free room ahead moves first, in both directions, so the two never cross. At
    // width 900 they return to 300 and 600.
    if (editorSplitView_->isSubviewCollapsed(2)) {
        editorSplitView_->setPositionOfDividerAtIndex(width / 3, 0);
        editorSplitView_->setPositionOfDividerAtIndex((2 * width) / 3, 1);
    } else {
        editorSplitView_->setPositionOfDividerAtIndex(width, 1);
        editorSplitView_->setPositionOfDividerAtIndex(width, 0);
    }
}

void VLDocumentWindowLayout::togglePreview() {
    const int width = editorSplitView_->width();
    if (editorSplitView_->isSubviewCollapsed(0)) {
        editorSplitView_->setPositionOfDividerAtIndex((2 * width) / 3, 1);
        editorSplitView_->setPositionOfDividerAtIndex(width / 3, 0);
    } else {
        editorSplitView_->setPositionOfDividerAtIndex(0, 0);
        editorSplitView_->setPositionOfDividerAtIndex(0, 1);
    }
}

void VLDocumentWindowLayout::toggleTimeline() {
    const int height = timeSV_->height();
    // `timelineHeight_` is not changed here, so the next resize applies the measured height again.
    timeSV_->setPositionOfDividerAtIndex(timeSV_->isSubviewCollapsed(1) ? height - 120 : height, 0);
}

void VLDocumentWindowLayout::toggleInfo() {
    // Reopened at the width it keeps: a narrower inspector would cut its texts until the next resize.
    const int width = toolsSV_->width();
    toolsSV_->setPositionOfDividerAtIndex(
        toolsSV_->isSubviewCollapsed(1) ? width - toolsSV_->dividerThickness() - toolsWidth_ : width, 0);
}

void VLDocumentWindowLayout::maximizeImagePane(YKStackedView& inspector, QWidget& firstPane) {
    if (inspector.isCollapsedAtIndex(0))
        return;
    // The pane is resized while folded, then unfolded. A height of 300 becomes 480, and 480
    // becomes 230.
    inspector.toggleViewAtIndex(0);
    firstPane.resize(firstPane.width(), firstPane.height() < 480 ? 480 : 230);
    inspector.toggleViewAtIndex(0);
}
