// The curve clipboard: its archive, the reader of clipboard bytes, the paste cascade and the paste's undo step.
#include "ModelFuzzSeeds.h"
#include "ModelTestSupport.h"

#include "NSArray.h"
#include "NSException.h"
#include "NSNumber.h"
#include "VLCurve.h"
#include "VLCurveClipboard.h"
#include "VLModelStrings.h"

#include <gtest/gtest.h>

namespace {

/// A clipboard that counts every write, as the system's does.
struct FakePasteboard : VLCurvesPasteboard {
    int64_t changeCount() const override { return count; }
    // Curves are on offer as soon as bytes are set, even an empty vector; only an unset optional
    // means that there are none.
    bool hasCurves() const override { return bytes.has_value(); }
    std::optional<std::vector<uint8_t>> curvesData() const override { return bytes; }
    void setCurvesData(const std::vector<uint8_t>& data) override {
        bytes = data;
        ++count;
    }
    /// Another program writes something (the curves may stay offered, as a second type, say).
    void foreignChange() { ++count; }

    // The starting value does not matter, as the tests compare counts with one another.
    int64_t count = 7;
    std::optional<std::vector<uint8_t>> bytes;
};

/// A point that refuses to be moved: a curve holding one cannot be placed by a paste.
class ImmovablePoint : public VLPoint {
public:
    using VLPoint::setCoords;
    explicit ImmovablePoint(const float coords[2]) : VLPoint(coords) {}
    // Only this overload refuses. The using declaration keeps the other overloads of the base
    // visible, which this one would otherwise hide.
    void setCoords(const float[2], int64_t) override { NSException::raise("ImmovablePoint", "refused"); }
};

// Two images give three stacks, the animated warp stack being number 2.
struct ClipboardFixture : ModelFixture {
    ClipboardFixture() : ModelFixture(2) {}
    // Adding a polygon also empties the undo history, so whatever a test does next is the first
    // step. Several tests below depend on this when they expect nothing left to undo.
    std::shared_ptr<VLCurve> polygon(VLMorphTarget& t, std::initializer_list<std::array<float, 2>> vertices) {
        return addTestPolygon(t, vertices);
    }
    static std::array<float, 2> at(const VLCurve& curve, uint64_t point, int64_t stack) {
        return pointCoords(curve, point, stack);
    }
    /// The first point of curve `index` of the selected target on stack 0.
    std::array<float, 2> firstPoint(int64_t index) const { return at(*target->curveAtIndex(index), 0, 0); }

    FakePasteboard pasteboard;
    VLCurveClipboard clipboard;
};

// The tolerance absorbs float rounding in sums such as 0.2 + 0.05 and is still tiny against the
// paste step of 0.05.
void expectNear(std::array<float, 2> actual, float x, float y) {
    EXPECT_NEAR(actual[0], x, 1e-5f);
    EXPECT_NEAR(actual[1], y, 1e-5f);
}

TEST(CurvesPasteboardData, CurvesComeBackAsFreshCopiesInOrder) {
    ClipboardFixture f;
    auto a = f.polygon(*f.target, {{0.1f, 0.2f}, {0.3f, 0.4f}});
    auto b = f.polygon(*f.target, {{0.5f, 0.6f}});
    // Only the second curve is Bézier, so the flags read back show that the order was kept.
    b->setIsBezier(true);
    const auto read = VLCurvesFromPasteboardData(VLCurvesPasteboardData({a, b}));
    ASSERT_EQ(read.size(), 2u);
    EXPECT_NE(read[0], a);
    EXPECT_EQ(read[0]->pointCount(), a->pointCount());
    EXPECT_FALSE(read[0]->isBezier());
    EXPECT_TRUE(read[1]->isBezier());
    // A vertex is three coincident points, so point 1 lies where point 0 does.
    expectNear(ClipboardFixture::at(*read[1], 1, 0), 0.5f, 0.6f);
    // An empty list is valid and gives no curves, unlike empty bytes, which the next test expects
    // to be refused.
    EXPECT_TRUE(VLCurvesFromPasteboardData(VLCurvesPasteboardData({})).empty());
}

TEST(CurvesPasteboardData, BytesThatAreNoListOfCurvesAreRefusedWithAReason) {
    auto curve = std::make_shared<VLCurve>();
    // It starts with the signature of a binary property list, so a check of the header alone would
    // let it through.
    const std::vector<uint8_t> notAnArchive = {'b', 'p', 'l', 'i', 's', 't', '0', '0', 1, 2, 3};
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"no bytes", {}},
        {"not an archive", notAnArchive},
        {"a curve as root, not a list", archived(curve)},
        {"a number in the list", archived(NSArray::make({curve, NSNumber::numberWithInt(3)}))},
        {"one curve twice", archived(NSArray::make({curve, curve}))},
        {"too large", std::vector<uint8_t>(VLCurvesPasteboardMaxBytes + 1, 0)},
    };
    for (const auto& c : cases) {
        // Caught by hand because the exception's name and reason are checked, not just its type.
        try {
            VLCurvesFromPasteboardData(c.bytes);
            ADD_FAILURE() << c.name << " was read";
        } catch (const NSException& e) {
            EXPECT_EQ(e.name(), NSInvalidUnarchiveOperationException) << c.name;
            EXPECT_FALSE(e.reason().empty()) << c.name;
        }
    }
}

TEST(CurveClipboard, RepeatedPastesOfOneCopyCascadeDownAndRight) {
    ClipboardFixture f;
    f.polygon(*f.target, {{0.2f, 0.5f}, {0.4f, 0.5f}});
    f.target->selectCurveAtIndex(0);
    f.clipboard.copy(f.target, f.pasteboard);
    // The next paste goes one step away, not zero, since the original still lies in this target
    // and would be covered.
    EXPECT_EQ(f.clipboard.pasteCascadeNumber(), 1);
    EXPECT_EQ(f.clipboard.pasteboardChangeCount(), f.pasteboard.count);

    f.clipboard.paste(f.target, f.pasteboard);
    f.clipboard.paste(f.target, f.pasteboard);
    ASSERT_EQ(f.target->curveCount(), 3u);
    // Each step adds 0.05 to x and takes 0.05 from y: (0.2, 0.5) goes to (0.25, 0.45) and then to
    // (0.3, 0.4).
    expectNear(f.firstPoint(1), 0.25f, 0.45f);
    expectNear(f.firstPoint(2), 0.3f, 0.4f);
    // Every stack of the pasted curve moved, and only the last paste is selected.
    expectNear(ClipboardFixture::at(*f.target->curveAtIndex(2), 0, 2), 0.3f, 0.4f);
    EXPECT_EQ(f.target->selectedCurveIndices(), (std::set<uint64_t>{2}));
}

TEST(CurveClipboard, CutThenPasteGivesTheCurvesBackOneStepAway) {
    ClipboardFixture f;
    f.polygon(*f.target, {{0.2f, 0.5f}});
    f.target->selectCurveAtIndex(0);
    f.clipboard.cut(f.target, f.pasteboard);
    EXPECT_EQ(f.target->curveCount(), 0u);
    EXPECT_EQ(f.undo()->undoActionName(), VLLocalizedString("undo_cut_curve"));

    // The cut leaves the place free, yet the first paste into the same target still lands one step
    // away, as after a copy.
    f.clipboard.paste(f.target, f.pasteboard);
    ASSERT_EQ(f.target->curveCount(), 1u);
    expectNear(f.firstPoint(0), 0.25f, 0.45f);
    f.undo()->undo(); // the paste
    f.undo()->undo(); // the cut
    ASSERT_EQ(f.target->curveCount(), 1u);
    expectNear(f.firstPoint(0), 0.2f, 0.5f);
}

TEST(CurveClipboard, ThePasteRestartsInPlaceInAnotherTargetAndAfterAForeignChange) {
    ClipboardFixture f;
    VLMorphTarget* first = f.target;
    f.polygon(*first, {{0.2f, 0.5f}});
    first->selectCurveAtIndex(0);
    f.clipboard.copy(first, f.pasteboard);

    // The new target becomes the selected one, while the fixture's own pointer stays on the first.
    f.document.addMorphTarget();
    VLMorphTarget* second = f.document.selectedMorphTarget();
    ASSERT_NE(second, first);
    f.clipboard.paste(second, f.pasteboard);
    f.clipboard.paste(second, f.pasteboard);
    ASSERT_EQ(second->curveCount(), 2u);
    // In a target that does not hold the original, the first paste goes exactly where the curve
    // was copied from; the cascade starts with the second.
    expectNear(ClipboardFixture::at(*second->curveAtIndex(0), 0, 0), 0.2f, 0.5f);
    expectNear(ClipboardFixture::at(*second->curveAtIndex(1), 0, 0), 0.25f, 0.45f);

    // The count moves on while the bytes stay, so the clipboard no longer recognises the contents
    // as its own copy. The next paste lands at (0.2, 0.5) again, on top of the first one.
    f.pasteboard.foreignChange();
    f.clipboard.paste(second, f.pasteboard);
    expectNear(ClipboardFixture::at(*second->curveAtIndex(2), 0, 0), 0.2f, 0.5f);
    // The paste takes over the foreign count as the one it knows.
    EXPECT_EQ(f.clipboard.pasteboardChangeCount(), f.pasteboard.count);
}

TEST(CurveClipboard, UndoingAPasteRemovesEveryPastedCurveInOneNamedStep) {
    ClipboardFixture f;
    f.polygon(*f.target, {{0.2f, 0.5f}});
    f.polygon(*f.target, {{0.6f, 0.5f}});
    f.target->selectAllCurves();
    f.clipboard.copy(f.target, f.pasteboard);
    f.clipboard.paste(f.target, f.pasteboard);
    EXPECT_EQ(f.target->curveCount(), 4u);
    EXPECT_EQ(f.undo()->undoActionName(), VLLocalizedString("undo_paste_curve"));
    f.undo()->undo();
    EXPECT_EQ(f.target->curveCount(), 2u);
    // One undo removed both pasted curves and nothing is left, so the copy registered no step of
    // its own.
    EXPECT_FALSE(f.undo()->canUndo());
}

TEST(CurveClipboard, BadClipboardDataPastesNothingAndSaysWhy) {
    ClipboardFixture f;
    f.pasteboard.setCurvesData({1, 2, 3});
    // A failed paste must leave everything as it was: the curves, the undo history and the
    // remembered count.
    const int64_t before = f.clipboard.pasteboardChangeCount();
    EXPECT_THROW(f.clipboard.paste(f.target, f.pasteboard), NSException);
    EXPECT_EQ(f.target->curveCount(), 0u);
    EXPECT_FALSE(f.undo()->canUndo());
    EXPECT_EQ(f.clipboard.pasteboardChangeCount(), before);

    // A pasteboard without curves is no error: the paste reports zero curves and does not raise.
    FakePasteboard empty;
    EXPECT_EQ(f.clipboard.paste(f.target, empty).pasted, 0u);
    EXPECT_EQ(f.target->curveCount(), 0u);
}

TEST(PasteCurves, ACurveThatCannotBePlacedIsTakenOutAgainInTheSameStep) {
    ClipboardFixture f;
    auto copied = f.polygon(*f.target, {{0.2f, 0.5f}});
    // Read back from bytes, because the paste inserts the very objects it is given and needs a
    // curve that is not in the target already.
    auto good = VLCurvesFromPasteboardData(VLCurvesPasteboardData({copied}))[0];
    f.target->removeCurveAtIndex(0);
    // Adding this curve also clears the undo step of the removal above, so the paste is the only
    // step later.
    f.polygon(*f.target, {{0.1f, 0.1f}});
    const float at[2] = {0.2f, 0.5f};
    auto bad = std::make_shared<VLCurve>();
    bad->addPoint(std::make_shared<ImmovablePoint>(at));
    const float offset[2] = {0.05f, -0.05f};

    // The bad curve comes first, which shows that its failure does not stop the ones after it.
    const auto result = VLPasteCurves(*f.target, {bad, good}, offset, "paste");
    EXPECT_EQ(result.pasted, 1u);
    EXPECT_EQ(result.dropped, 1u);
    // The curve from before plus the good one. The dropped curve leaves no gap, so the good one
    // has index 1.
    ASSERT_EQ(f.target->curveCount(), 2u);
    EXPECT_EQ(f.target->curveAtIndex(1), good);
    EXPECT_EQ(f.target->selectedCurves(), (std::vector<std::shared_ptr<VLCurve>>{good}));
    expectNear(f.firstPoint(1), 0.25f, 0.45f);
    EXPECT_EQ(f.undo()->undoActionName(), "paste");

    f.undo()->undo();
    EXPECT_EQ(f.target->curveCount(), 1u);
    EXPECT_FALSE(f.undo()->canUndo());
    // Redo must bring back the good curve alone, although the dropped one was put in and taken out
    // within the same step.
    f.undo()->redo();
    ASSERT_EQ(f.target->curveCount(), 2u);
    EXPECT_EQ(f.target->curveAtIndex(1), good);
}

TEST(PastedCurves, GetOneStateAndOneTrackPerStackOfTheTarget) {
    ClipboardFixture f;
    // Copied from a target of one image (two stacks), pasted into one of two images (three stacks).
    ClipboardFixture other;
    // Without its second image this target has one picture stack and the warp stack.
    other.target->removeLastTexture();
    ASSERT_EQ(other.target->stackCount(), 2u);
    auto curve = other.polygon(*other.target, {{0.2f, 0.5f}});
    auto read = VLCurvesFromPasteboardData(VLCurvesPasteboardData({curve}));
    ASSERT_EQ(read[0]->pointAtIndex(0)->stackCount(), 2u);
    const float none[2] = {0, 0};
    // With a zero offset the position must come through unchanged, also on stack 2, which the
    // copied curve did not have.
    VLPasteCurves(*f.target, read, none, "paste");
    ASSERT_EQ(f.target->stackCount(), 3u);
    EXPECT_EQ(read[0]->pointAtIndex(0)->stackCount(), 3u);
    EXPECT_EQ(read[0]->stackActiveStates().size(), 3u);
    expectNear(ClipboardFixture::at(*read[0], 1, 2), 0.2f, 0.5f);
}

TEST(PastedCurves, KeyEachStackOnItsOwnTimes) {
    // Pasted later in the morph, a curve keys the warp stack (animated, 1/24 s frames) at that time and keeps its
    // earlier keys; the still pictures have one time only.
    ClipboardFixture f;
    auto copied = f.polygon(*f.target, {{0.2f, 0.5f}});
    // The warp stack is the last, so its index is 3 - 1 = 2.
    const int64_t warp = static_cast<int64_t>(f.target->stackCount()) - 1;
    // 0.5 s is frame 12 of the warp stack's 1/24 s frames, apart from the copied key at 0.
    f.document.setEditingTime(seconds(0.5));
    const float offset[2] = {0.05f, -0.05f};
    VLPasteCurves(*f.target, VLCurvesFromPasteboardData(VLCurvesPasteboardData({copied})), offset, "paste");
    const auto pasted = f.target->curveAtIndex(1);
    for (uint64_t i = 0; i < pasted->pointCount(); ++i) {
        // The tracks with their keys are reached through the smart point, whereas the curve hands
        // out its points as the base type.
        const auto point = std::dynamic_pointer_cast<VLSmartPoint>(pasted->pointAtIndex(i));
        ASSERT_TRUE(point);
        // Each track must carry the index of the stack it stands on.
        for (uint64_t s = 0; s < point->stackCount(); ++s)
            EXPECT_EQ(point->stackAtIndex(s)->stackIndex(), s);
        std::array<float, 2> then{}, now{};
        point->getCoords(then.data(), warp, seconds(0));
        point->getCoords(now.data(), warp, seconds(0.5));
        expectNear(then, 0.2f, 0.5f);
        expectNear(now, 0.25f, 0.45f);
        // Two keys: the copied one at 0, unmoved, and the one the paste set at 0.5 s.
        EXPECT_EQ(point->stackAtIndex(static_cast<uint64_t>(warp))->coordCount(), 2);
        // A picture stack has a single time, so there the paste moved the only key it has.
        expectNear(ClipboardFixture::at(*pasted, i, 0), 0.25f, 0.45f);
    }
}

TEST(CurveClipboard, EditMenuItemsNeedASelectionCurvesOrClipboardCurves) {
    ClipboardFixture f;
    using C = VLCurveClipboard::Command;
    auto enabled = [&](C c) { return f.clipboard.validate(c, f.target, f.pasteboard); };
    EXPECT_FALSE(enabled(C::copy) || enabled(C::cut) || enabled(C::deleteCurves) || enabled(C::selectAll) ||
                 enabled(C::paste));
    f.polygon(*f.target, {{0.2f, 0.5f}});
    // Sets a known state whatever adding the curve did to the selection: there are curves, but
    // none is selected.
    f.target->resetCurveSelection();
    EXPECT_TRUE(enabled(C::selectAll));
    EXPECT_FALSE(enabled(C::copy));
    f.target->selectCurveAtIndex(0);
    EXPECT_TRUE(enabled(C::copy) && enabled(C::cut) && enabled(C::deleteCurves));
    // Paste depends on the pasteboard, so a selected curve does not enable it; copying does, two
    // lines further down.
    EXPECT_FALSE(enabled(C::paste));
    f.clipboard.copy(f.target, f.pasteboard);
    EXPECT_TRUE(enabled(C::paste));
    // Without a target copy is off, even though the pasteboard holds curves.
    EXPECT_FALSE(f.clipboard.validate(C::copy, nullptr, f.pasteboard));
}

TEST(CurveClipboard, DeleteRemovesTheSelectedCurvesInOneNamedStep) {
    ClipboardFixture f;
    f.polygon(*f.target, {{0.2f, 0.5f}});
    f.polygon(*f.target, {{0.4f, 0.5f}});
    f.polygon(*f.target, {{0.6f, 0.5f}});
    // The chosen curves are not neighbours: once curve 0 is gone, curve 2 has moved to 1. The one
    // left must be the middle one, at 0.4.
    f.target->selectCurvesWithIndexes({0, 2}, false);
    f.clipboard.deleteCurves(f.target);
    ASSERT_EQ(f.target->curveCount(), 1u);
    expectNear(f.firstPoint(0), 0.4f, 0.5f);
    EXPECT_EQ(f.undo()->undoActionName(), VLLocalizedString("undo_delete_curve"));
    f.undo()->undo();
    // A single undo brings both deleted curves back.
    EXPECT_EQ(f.target->curveCount(), 3u);
}

} // namespace

namespace {

/// Clipboard contents as our copy writes them, and two that the reader refuses.
ModelFuzzSeedList pasteboardSeeds() {
    ClipboardFixture f;
    auto polygon = f.polygon(*f.target, {{0.2f, 0.5f}, {0.4f, 0.5f}, {0.3f, 0.8f}});
    polygon->setIsClosed(true);
    auto bezier = f.target->curveAtIndex(static_cast<int64_t>(f.target->addBezierCurve()));
    for (const auto& v : {std::array<float, 2>{0.6f, 0.2f}, std::array<float, 2>{0.8f, 0.3f}})
        bezier->addPointWithCoords(v.data());
    // A second key on the warp stack, so that a seed also holds a track with more than one key.
    const float later[2] = {0.7f, 0.1f};
    bezier->pointAtIndex(1)->setCoords(later, 2, seconds(1));
    // The seeds are plain bytes, so they outlive the fixture whose curves they were made from.
    return {
        {"polygon-and-bezier-3-stacks.bplist", VLCurvesPasteboardData({polygon, bezier})},
        {"no-curves.bplist", VLCurvesPasteboardData({})},
        {"number-in-list.bplist", archived(NSArray::make({polygon, NSNumber::numberWithInt(3)}))},
        {"curve-twice.bplist", archived(NSArray::make({polygon, polygon}))},
    };
}

TEST(CurvesPasteboardData, FuzzSeedsReadAsTheirNamesSay) {
    const int count = forEachFuzzSeed("curves_pasteboard", pasteboardSeeds, [](const auto& path, const auto& bytes) {
        const std::string name = path.filename().string();
        // The start of the file name decides what is expected, so renaming a seed changes its
        // test: "number-" and "curve-twice" must be refused, "no-" gives no curves and the others
        // give two.
        const bool refused = name.starts_with("number-") || name.starts_with("curve-twice");
        if (refused) {
            EXPECT_THROW(VLCurvesFromPasteboardData(bytes), NSException) << name;
            return;
        }
        const auto curves = VLCurvesFromPasteboardData(bytes);
        EXPECT_EQ(curves.size(), name.starts_with("no-") ? 0u : 2u) << name;
    });
    // Without this check a run that found no seeds would pass, since the expectations above are
    // only met once per seed.
    EXPECT_EQ(count, 4);
}

} // namespace
