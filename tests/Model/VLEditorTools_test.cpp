// The editor tools: tool choice, channel pop-ups, and the curve and keyframe actions on the selected target.
#include "ModelTestSupport.h"

#include "VLCurve.h"
#include "VLEditorTools.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Stands in for an editor view and records what the tools send it. The state starts at -1, which
// no tool in these tests sets, so a pane that was never told can be recognised, and channelChanges
// counts the notices so that a repeated or missing one shows.
struct FakePane : VLEditorPane {
    explicit FakePane(int32_t id) : id(id) {}
    int32_t editorID() const override { return id; }
    void setState(int32_t s) override { state = s; }
    void editedChannelDidChange() override { ++channelChanges; }
    int32_t id;
    int32_t state = -1;
    int channelChanges = 0;
};

struct FakePopUp : VLChannelPopUp {
    explicit FakePopUp(int32_t tag) : tagValue(tag) {}
    int32_t tag() const override { return tagValue; }
    void setItemTitles(const std::vector<std::string>& t) override {
        titles = t;
        // New titles drop the old selection, so a refresh has to select its item after setting the
        // titles; otherwise the index checks would read -1.
        selected = -1;
    }
    int64_t numberOfItems() const override { return static_cast<int64_t>(titles.size()); }
    void selectItemAtIndex(int64_t index) override { selected = index; }
    int64_t indexOfSelectedItem() const override { return selected; }
    int32_t tagValue;
    std::vector<std::string> titles;
    int64_t selected = -1;
};

/// A document whose target has two images, shown in panes 0 and 1, with the window's panes and pop-ups.
struct ToolsFixture : ModelFixture {
    ToolsFixture() : ModelFixture(2) {
        tools.setEditorViews({&panes[0], &panes[1], &panes[2]});
        tools.setChannelPopUps({&popUps[0], &popUps[1]});
        target->setChannelForEditor(0, 0);
        target->setChannelForEditor(1, 1);
    }
    std::shared_ptr<VLCurve> polygon(std::initializer_list<std::array<float, 2>> vertices) {
        return addTestPolygon(*target, vertices);
    }
    // Each vertex takes three points, handle, anchor, handle, so vertex v has its anchor at 3v + 1
    // and its outgoing handle at 3v + 2. Stacks 0 and 1 are the two images and stack 2 is the
    // warp.
    static std::array<float, 2> at(const VLCurve& curve, uint64_t point, int64_t stack) {
        return pointCoords(curve, point, stack);
    }
    /// Both pictures replaced by movies, whose stacks have times of their own (a still picture's stack has one),
    /// each pane showing one of them.
    void showMovies() {
        // Each pass drops the last texture and puts a movie in front, so the count is two again
        // after both passes: [A, B] becomes [M1, A], then [M2, M1].
        for (int k = 0; k < 2; ++k) {
            target->removeLastTexture();
            target->insertObjectInTexturesAtIndex(std::make_shared<StandInMovieTexture>(), 0);
        }
        target->setChannelForEditor(0, 0);
        target->setChannelForEditor(1, 1);
    }

    FakePane panes[3] = {FakePane(0), FakePane(1), FakePane(2)};
    FakePopUp popUps[2] = {FakePopUp(0), FakePopUp(1)};
    // Declared last, so it is destroyed before the panes and pop-ups, to which it was given plain
    // pointers.
    VLEditorTools tools{document};
};

TEST(EditorTools, ToolsSetTheEditorStateOnEveryPaneAndTheDrawingToolsClearTheSelection) {
    struct Case {
        int64_t tool;
        int32_t state; // -1: unchanged
        bool clears;
    };
    // Tools 0 and 2 to 5 give their index plus one, but tool 1 gives 8. For 6 and -1 there is no
    // state to set: the index is still stored, while panes and selection stay as they were.
    const Case cases[] = {{0, 1, false}, {1, 8, true}, {2, 3, true}, {3, 4, true},
                          {4, 5, true},  {5, 6, false}, {6, -1, false}, {-1, -1, false}};
    for (const auto& c : cases) {
        ToolsFixture f;
        f.polygon({{0.1f, 0.1f}, {0.5f, 0.5f}});
        // Without a selection to begin with, the cases that must keep it could not be told from
        // those that clear it.
        f.target->selectCurveAtIndex(0);
        f.tools.setSelectedToolIndex(c.tool);
        EXPECT_EQ(f.tools.selectedToolIndex(), c.tool);
        for (const auto& pane : f.panes)
            EXPECT_EQ(pane.state, c.state) << "tool " << c.tool;
        EXPECT_EQ(f.target->selectedCurveIndices().empty(), c.clears) << "tool " << c.tool;
    }
}

TEST(EditorTools, PopUpsListTheImagesThenWarpAndPreviewAndFollowThePanes) {
    ToolsFixture f;
    // Pane 0 moves to the warp while pane 1 keeps the fixture's image 1, so the two pop-ups must
    // share their titles yet select different items.
    f.target->setChannelForEditor(VLWarpChannel, 0);
    f.tools.refreshChannelPopUps();

    // The images take items 0 and 1, the empty title at 2 is the separator, and warp and preview
    // follow at 3 and 4, which are the image count plus 1 and plus 2.
    const std::vector<std::string> expected = {"Image A", "Image B", "", "Warp", "Preview"};
    EXPECT_EQ(f.popUps[0].titles, expected);
    EXPECT_EQ(f.popUps[1].titles, expected);
    EXPECT_EQ(f.popUps[0].selected, 3);
    EXPECT_EQ(f.popUps[1].selected, 1);

    f.target->setChannelForEditor(VLPreviewChannel, 1);
    f.tools.refreshChannelPopUps();
    EXPECT_EQ(f.popUps[1].selected, 4);
}

TEST(EditorTools, ChoosingAPopUpItemShowsItsChannelInThatPane) {
    struct Case {
        int64_t item;
        int32_t channel;
    };
    // The separator is not a channel: it gives the warp.
    const Case cases[] = {{0, 0}, {1, 1}, {2, VLWarpChannel}, {3, VLWarpChannel}, {4, VLPreviewChannel}};
    for (const auto& c : cases) {
        ToolsFixture f;
        f.tools.refreshChannelPopUps();
        f.popUps[1].selected = c.item;
        // Pop-up tag 1 leads to pane 1; pane 0 must keep its channel and get no notice.
        f.tools.changeEditedChannel(f.popUps[1]);
        EXPECT_EQ(f.target->channelForEditor(1), c.channel) << "item " << c.item;
        EXPECT_EQ(f.target->channelForEditor(0), 0);
        EXPECT_EQ(f.panes[1].channelChanges, 1);
        EXPECT_EQ(f.panes[0].channelChanges, 0);
    }
    ToolsFixture f; // no selection: nothing changes
    f.tools.refreshChannelPopUps();
    f.popUps[0].selected = -1;
    f.tools.changeEditedChannel(f.popUps[0]);
    EXPECT_EQ(f.target->channelForEditor(0), 0);
    EXPECT_EQ(f.panes[0].channelChanges, 0);
}

TEST(EditorTools, EditImageShowsTheChosenRowInPaneOneOnly) {
    ToolsFixture f;
    // Pane 1 starts on the warp, so that showing row 0 is a visible change.
    f.target->setChannelForEditor(VLWarpChannel, 1);
    f.tools.refreshChannelPopUps();
    f.tools.editImage(0);
    EXPECT_EQ(f.target->channelForEditor(1), 0);
    EXPECT_EQ(f.popUps[1].selected, 0);
    EXPECT_EQ(f.panes[1].channelChanges, 1);
    // With two images the valid rows are 0 and 1, so these are the nearest rows outside. The count
    // staying at 1 shows that a refused row sends no notice either.
    for (int64_t row : {-1, 2}) {
        f.tools.editImage(row);
        EXPECT_EQ(f.target->channelForEditor(1), 0);
        EXPECT_EQ(f.panes[1].channelChanges, 1);
    }
    EXPECT_EQ(f.tools.editorViewWithID(2), &f.panes[2]);
    EXPECT_EQ(f.tools.editorViewWithID(3), nullptr);
}

TEST(EditorTools, AddFrameAddsOneClosedCurveAlongTheBorderAsOneNamedStep) {
    ToolsFixture f;
    f.tools.addFrame();

    ASSERT_EQ(f.target->curveCount(), 1u);
    const auto curve = f.target->curveAtIndex(0);
    EXPECT_TRUE(curve->isClosed());
    ASSERT_EQ(curve->pointCount(), 12u); // four vertices, each anchor with its two handles
    // Listed in the order the curve runs. The anchors sit at points 1, 4, 7 and 10, and each
    // corner has to match on both image stacks and the warp stack.
    const std::array<float, 2> corners[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (uint64_t v = 0; v < 4; ++v)
        for (int64_t stack = 0; stack < 3; ++stack)
            EXPECT_EQ(ToolsFixture::at(*curve, 3 * v + 1, stack), corners[v]);
    EXPECT_EQ(f.undo()->undoActionName(), "Add Frame");
    f.undo()->undo();
    EXPECT_EQ(f.target->curveCount(), 0u);
    EXPECT_FALSE(f.undo()->canUndo());
}

TEST(EditorTools, CopyCurveCopiesPositionsBetweenThePanesImagesAsOneStep) {
    struct Case {
        int64_t tag;
        bool all;
        int32_t pane1Channel;
        bool firstCopied, secondCopied;
        int64_t from, to;
    };
    const Case cases[] = {
        {0, false, 1, true, false, 0, 1},             // selected curve, pane 0 to pane 1
        {1, false, 1, true, false, 1, 0},             // the other way
        {0, true, 1, true, true, 0, 1},               // Shift: every curve
        {0, true, VLWarpChannel, true, true, 0, 2},   // the warp stack takes part
        {0, true, VLPreviewChannel, false, false, 0, 1}, // the preview has no positions
    };
    for (const auto& c : cases) {
        ToolsFixture f;
        auto first = f.polygon({{0.1f, 0.2f}, {0.3f, 0.4f}});
        auto second = f.polygon({{0.6f, 0.6f}, {0.7f, 0.8f}});
        // No polygon vertex lies here, so finding this place on the destination stack can only
        // come from the copy.
        const float moved[2] = {0.9f, 0.05f};
        // Only the source stack moves, at point 1, the first vertex's anchor; the other stacks
        // keep the drawn position, so source and destination differ before the copy.
        for (auto& curve : {first, second})
            for (int64_t stack = 0; stack < 3; ++stack)
                if (stack == c.from)
                    curve->pointAtIndex(1)->setCoords(moved, stack);
        f.undo()->removeAllActions();
        f.target->selectCurveAtIndex(0);
        f.target->setChannelForEditor(c.pane1Channel, 1);

        f.tools.copyCurve(c.tag, c.all);

        const std::array<float, 2> movedAt{0.9f, 0.05f};
        EXPECT_EQ(ToolsFixture::at(*first, 1, c.to) == movedAt, c.firstCopied) << "tag " << c.tag;
        EXPECT_EQ(ToolsFixture::at(*second, 1, c.to) == movedAt, c.secondCopied) << "tag " << c.tag;
        // Where nothing was copied there may be no step to undo. Otherwise one undo must restore
        // each copied curve, also when both were copied.
        if (c.firstCopied) {
            f.undo()->undo();
            EXPECT_NE(ToolsFixture::at(*first, 1, c.to), movedAt);
            EXPECT_NE(ToolsFixture::at(*second, 1, c.to), movedAt);
        }
    }
}

TEST(EditorTools, RecomputeAutoBezierPlacesTheSelectedCurvesHandlesOnly) {
    ToolsFixture f;
    auto selected = f.polygon({{0.1f, 0.1f}, {0.5f, 0.2f}, {0.9f, 0.1f}});
    auto other = f.polygon({{0.1f, 0.9f}, {0.5f, 0.8f}, {0.9f, 0.9f}});
    f.target->selectCurveAtIndex(0);
    // Point 5 is 3 * 1 + 2. Both places are read before the command, as the test looks for a
    // change rather than for exact handle positions.
    const auto handleBefore = ToolsFixture::at(*selected, 5, 0);
    const auto otherBefore = ToolsFixture::at(*other, 5, 0);

    f.tools.recomputeAutoBezier();

    EXPECT_NE(ToolsFixture::at(*selected, 5, 0), handleBefore); // the middle vertex's outgoing handle
    EXPECT_EQ(ToolsFixture::at(*other, 5, 0), otherBefore);
    f.undo()->undo();
    EXPECT_EQ(ToolsFixture::at(*selected, 5, 0), handleBefore);
}

TEST(EditorTools, SetKeyframeKeysTheSelectedCurvesEvenWhenNotRecording) {
    ToolsFixture f;
    f.showMovies();
    auto curve = f.polygon({{0.1f, 0.1f}, {0.5f, 0.5f}});
    // Left unselected, to show that keying stops at the selection.
    auto other = f.polygon({{0.2f, 0.2f}});
    f.target->selectCurveAtIndex(0);
    // Set Keyframe has to write its keys with recording off and leave it off afterwards.
    f.document.setIsRecording(false);
    f.document.setEditingTime(seconds(1));

    f.tools.setKeyframe();
    EXPECT_FALSE(f.document.isRecording());
    for (int64_t stack : {0, 1}) {
        EXPECT_TRUE(curve->isKeyframeAtTime(seconds(1), stack));
        EXPECT_FALSE(other->isKeyframeAtTime(seconds(1), stack));
    }
    EXPECT_FALSE(curve->isKeyframeAtTime(seconds(1), 2)); // the warp is in no pane

    f.tools.unsetKeyframe();
    for (int64_t stack : {0, 1})
        EXPECT_FALSE(curve->isKeyframeAtTime(seconds(1), stack));
    // Undoing the removal alone brings the key back, so unsetting is a step apart from setting.
    f.undo()->undo();
    EXPECT_TRUE(curve->isKeyframeAtTime(seconds(1), 0));
}

TEST(EditorTools, EachCurveCommandIsOneStepNamedInWordsWithoutAnAccessMark) {
    // The menus mark their access letters in their own titles; a step's name is what Edit > Undo reads after
    // "Undo", so it carries no mark (an "&" there would show as an underlined letter, or as itself).
    const auto nothing = [](VLEditorTools&) {};
    // prepare builds what a command needs, such as the keyframe that Unset Keyframe removes, and
    // its step is forgotten before perform runs, so the name read is perform's.
    const struct {
        std::function<void(VLEditorTools&)> prepare;
        std::function<void(VLEditorTools&)> perform;
        const char* name;
    } cases[] = {
        {nothing, [](VLEditorTools& tools) { tools.copyCurve(0, false); }, "Copy Curves to Right Image"},
        {nothing, [](VLEditorTools& tools) { tools.copyCurve(1, false); }, "Copy Curves to Left Image"},
        {nothing, [](VLEditorTools& tools) { tools.recomputeAutoBezier(); }, "Recompute Automatic Handles"},
        {nothing, [](VLEditorTools& tools) { tools.setKeyframe(); }, "Set Keyframe"},
        {[](VLEditorTools& tools) { tools.setKeyframe(); }, [](VLEditorTools& tools) { tools.unsetKeyframe(); },
         "Unset Keyframe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ToolsFixture f;
        f.showMovies(); // so that a keyframe can be set away from the start
        auto curve = f.polygon({{0.1f, 0.1f}, {0.5f, 0.2f}, {0.9f, 0.1f}});
        const float elsewhere[2] = {0.7f, 0.6f};
        // The first anchor now differs between stacks 0 and 1, so copying in either direction has
        // something to change.
        curve->pointAtIndex(1)->setCoords(elsewhere, 1);
        f.target->selectCurveAtIndex(0);
        f.document.setEditingTime(seconds(1));
        c.prepare(f.tools);
        f.undo()->removeAllActions();
        c.perform(f.tools);
        ASSERT_TRUE(f.undo()->canUndo());
        EXPECT_EQ(f.undo()->undoActionName(), c.name);
    }
}

TEST(EditorTools, ReverseImageOrderSwapsImagesAndTracksAsOneNamedStep) {
    ToolsFixture f;
    const auto first = f.target->textures()[0], second = f.target->textures()[1];
    auto curve = f.polygon({{0.1f, 0.1f}});
    const float onSecond[2] = {0.7f, 0.6f};
    // The point lies at (0.1, 0.1) on image 0 and (0.7, 0.6) on image 1; after the reversal stack
    // 0 must read (0.7, 0.6) and stack 1 (0.1, 0.1).
    curve->pointAtIndex(1)->setCoords(onSecond, 1);
    f.undo()->removeAllActions();

    f.tools.reverseImageOrder();

    EXPECT_EQ(f.target->textures()[0], second);
    EXPECT_EQ(f.target->textures()[1], first);
    EXPECT_EQ(ToolsFixture::at(*curve, 1, 0), (std::array<float, 2>{0.7f, 0.6f})); // the point stays on its image
    EXPECT_EQ(ToolsFixture::at(*curve, 1, 1), (std::array<float, 2>{0.1f, 0.1f}));
    EXPECT_EQ(ToolsFixture::at(*curve, 1, 2), (std::array<float, 2>{0.1f, 0.1f})); // the warp keeps its place
    EXPECT_EQ(f.undo()->undoActionName(), "Reverse Images");

    f.undo()->undo();
    EXPECT_EQ(f.target->textures()[0], first);
    EXPECT_EQ(ToolsFixture::at(*curve, 1, 0), (std::array<float, 2>{0.1f, 0.1f}));
    EXPECT_EQ(ToolsFixture::at(*curve, 1, 1), (std::array<float, 2>{0.7f, 0.6f}));
    EXPECT_FALSE(f.undo()->canUndo());
}

TEST(EditorTools, ActionsWithoutASelectedTargetDoNothing) {
    ToolsFixture f;
    // f.target still holds the target that is no longer selected, so the checks below can show
    // that it was left alone.
    f.document.setSelectedMorphTarget(nullptr);
    f.tools.refreshChannelPopUps();
    f.tools.addFrame();
    f.tools.copyCurve(0, true);
    f.tools.setKeyframe();
    f.tools.reverseImageOrder();
    EXPECT_FALSE(f.tools.detectFace().searched);
    EXPECT_TRUE(f.popUps[0].titles.empty());
    EXPECT_EQ(f.target->curveCount(), 0u);
    EXPECT_FALSE(f.undo()->canUndo());
}

} // namespace
