#include "QtTestApplication.h"
#include "SplitViewDrag.h"
#include "VLDocumentWindowLayout.h"
#include "YKStackedView.h"

#include <QMouseEvent>
#include <QSplitterHandle>
#include <gtest/gtest.h>

namespace {

// The document window's frame: the main area beside the inspector, the editors above the timeline, three editors.
struct Window {
    bool applicationMade = (QtTestApplication(), true); // before the first widget
    QWidget window;
    YKSplitView* toolsSV = new YKSplitView(Qt::Horizontal, &window);
    YKSplitView* timeSV = new YKSplitView(Qt::Vertical);
    YKSplitView* editors = new YKSplitView(Qt::Horizontal);
    std::unique_ptr<VLDocumentWindowLayout> layout;

    Window() {
        for (int i = 0; i < 3; ++i)
            editors->addWidget(new QWidget);
        timeSV->addWidget(editors);
        timeSV->addWidget(new QWidget); // the timeline
        toolsSV->addWidget(timeSV);
        toolsSV->addWidget(new QWidget); // the inspector
        for (YKSplitView* view : {toolsSV, timeSV, editors})
            view->setHandleWidth(1);
        window.resize(1201, 800);
        toolsSV->setGeometry(0, 0, 1201, 800);
        window.show();
        toolsSV->setSizes({950, 250});
        timeSV->setSizes({649, 150});
        layout = std::make_unique<VLDocumentWindowLayout>(timeSV, toolsSV, editors);
        layout->prepare();
    }
    void resize(int w, int h) { toolsSV->resize(w, h); }
    QList<int> editorWidths() const { return editors->sizes(); }
};

} // namespace

TEST(VLDocumentWindowLayout, FixedPanesKeepTheirSizeWhenTheWindowResizes) {
    Window w;
    EXPECT_EQ(w.layout->timelineHeight(), 150);
    EXPECT_EQ(w.layout->toolsWidth(), 250);
    w.resize(1501, 1000);
    EXPECT_EQ(w.timeSV->sizes()[1], 150);
    EXPECT_EQ(w.toolsSV->sizes()[1], 250);
    EXPECT_EQ(w.toolsSV->sizes()[0], 1501 - 1 - 250);
}

TEST(VLDocumentWindowLayout, DraggedDividersStopAtTheirLimits) {
    Window w;
    // Editor panes: 950 wide with two 1-point dividers, first divider at 0.33 x 948.
    EXPECT_EQ(w.editors->dividerStart(0), 313);
    DragDivider(*w.editors, 0, {313, 10}, {40, 10});
    EXPECT_EQ(w.editors->dividerStart(0), 260); // the first pane stays 260 wide
    const int second = w.editors->dividerStart(1);
    DragDivider(*w.editors, 0, {260, 10}, {second, 10});
    EXPECT_EQ(w.editors->dividerStart(0), second + 1 - 260); // 260 short of the next divider's position
    // The inspector's divider widens the inspector, which keeps the width it is given; it never gets narrower than
    // it was prepared, and the editing area keeps room for three editors 260 wide.
    const int inspector = w.toolsSV->dividerStart(0);
    DragDivider(*w.toolsSV, 0, {inspector, 100}, {inspector + 100, 100});
    EXPECT_EQ(w.toolsSV->dividerStart(0), inspector);
    EXPECT_EQ(w.layout->toolsWidth(), 250);
    DragDivider(*w.toolsSV, 0, {inspector, 100}, {inspector - 100, 100});
    EXPECT_EQ(w.toolsSV->sizes()[1], 350);
    EXPECT_EQ(w.layout->toolsWidth(), 350);
    EXPECT_EQ(w.layout->narrowestToolsWidth(), 250);
    w.resize(1401, 800);
    EXPECT_EQ(w.toolsSV->sizes()[1], 350);
    DragDivider(*w.toolsSV, 0, {w.toolsSV->dividerStart(0), 100}, {10, 100});
    EXPECT_EQ(w.toolsSV->dividerStart(0), 3 * 260 + 2);
    w.resize(1201, 800);
    // The timeline can grow but not shrink below its height.
    const int timeline = w.timeSV->dividerStart(0);
    DragDivider(*w.timeSV, 0, {10, timeline}, {10, timeline + 100});
    EXPECT_EQ(w.timeSV->sizes()[1], 150);
    DragDivider(*w.timeSV, 0, {10, timeline}, {10, timeline - 100});
    EXPECT_EQ(w.timeSV->sizes()[1], 250);
}

TEST(VLDocumentWindowLayout, TogglesTwiceGiveThirds) {
    Window w;
    const int width = w.editors->width();
    w.layout->toggleEditor(); // editor 0 alone
    EXPECT_EQ(w.editorWidths()[1], 0);
    EXPECT_EQ(w.editorWidths()[2], 0);
    w.layout->toggleEditor();
    EXPECT_EQ(w.editors->dividerStart(0), width / 3);
    EXPECT_EQ(w.editors->dividerStart(1), (2 * width) / 3);

    w.layout->togglePreview(); // the preview alone
    EXPECT_EQ(w.editorWidths()[0], 0);
    EXPECT_EQ(w.editorWidths()[1], 0);
    w.layout->togglePreview();
    EXPECT_EQ(w.editors->dividerStart(0), width / 3);
    EXPECT_EQ(w.editors->dividerStart(1), (2 * width) / 3);
}

TEST(VLDocumentWindowLayout, TimelineAndInspectorCollapseAndReopen) {
    Window w;
    w.layout->toggleTimeline();
    EXPECT_TRUE(w.timeSV->isSubviewCollapsed(1));
    w.layout->toggleTimeline(); // reopened 120 points high
    EXPECT_EQ(w.timeSV->dividerStart(0), w.timeSV->height() - 120);
    w.resize(1201, 900); // the next resize gives it back its own height
    EXPECT_EQ(w.timeSV->sizes()[1], 150);

    // A double-click on the inspector's divider folds it away; toggleInfo reopens it.
    QSplitterHandle* handle = w.toolsSV->handle(1);
    QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(0, 5), handle->mapToGlobal(QPointF(0, 5)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &click);
    EXPECT_TRUE(w.toolsSV->isSubviewCollapsed(1));
    w.resize(1301, 900); // collapsed, it stays at 0
    EXPECT_EQ(w.toolsSV->sizes()[1], 0);
    w.layout->toggleInfo(); // reopened at the width it keeps
    EXPECT_EQ(w.toolsSV->sizes()[1], 250);
}

TEST(VLDocumentWindowLayout, ImagePaneAlternatesBetweenLargeAndNormal) {
    QtTestApplication();
    YKStackedView inspector;
    inspector.resize(250, 10);
    auto* images = new QWidget;
    images->resize(250, 200);
    inspector.addViews({images, new QWidget}, {"Images", "Curve"});
    VLDocumentWindowLayout::maximizeImagePane(inspector, *images);
    EXPECT_EQ(images->height(), 480);
    VLDocumentWindowLayout::maximizeImagePane(inspector, *images);
    EXPECT_EQ(images->height(), 230);
    VLDocumentWindowLayout::maximizeImagePane(inspector, *images);
    EXPECT_EQ(images->height(), 480);
    inspector.toggleViewAtIndex(0);
    VLDocumentWindowLayout::maximizeImagePane(inspector, *images); // collapsed: nothing changes
    EXPECT_EQ(images->height(), 480);
    EXPECT_TRUE(inspector.isCollapsedAtIndex(0));
}
