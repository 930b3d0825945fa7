/*
 * Pins down how a document's render size reacts to the proportional setters, to a plain store and
 * to the first imported medium, and what undo gives back. Both sides are compared as one value
 * through sizeOf, so a failure shows the whole size. The starting size goes in through
 * setRenderSize, which registers no undo. An edit made afterwards is therefore the sole step on
 * the stack, which lets canUndo tell one step from several.
 */
#include "ModelTestSupport.h"

#include "NSBitmapImageRep.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

struct Size {
    int32_t width, height;
    bool operator==(const Size&) const = default;
};

// gtest finds this by argument-dependent lookup and prints sizes as "320 x 240"; without it a
// failure would show raw bytes.
std::ostream& operator<<(std::ostream& out, const Size& size) {
    return out << size.width << " x " << size.height;
}

Size sizeOf(const VLDocument& document) {
    return {document.renderWidth(), document.renderHeight()};
}

/// A document rendering at `width` x `height`, with the proportional size as asked and no undo history.
std::unique_ptr<VLDocument> documentOfSize(int32_t width, int32_t height, bool proportional = true) {
    auto document = std::make_unique<VLDocument>();
    document->setRenderSize(NSSize{double(width), double(height)});
    document->setProportionalRenderSize(proportional);
    return document;
}

TEST(DocumentRenderSize, SettersKeepProportionsAndUndoGivesBothSidesBack) {
    struct Case {
        const char* what;
        Size start;
        bool proportional;
        std::function<void(VLDocument&)> edit;
        Size expected;
    };
    // Results are cut to 1..INT32_MAX: doubling the width of 1 x 2000000000 asks for a height of
    // 4000000000, which becomes 2147483647.
    const Case cases[] = {
        {"half the width", {640, 480}, true, [](VLDocument& d) { d.setRenderWidth(320); }, {320, 240}},
        {"half the height", {640, 480}, true, [](VLDocument& d) { d.setRenderHeight(240); }, {320, 240}},
        // 480 x 1 / 640 truncates to 0, and a side is never below 1.
        {"width 0", {640, 480}, true, [](VLDocument& d) { d.setRenderWidth(0); }, {1, 1}},
        {"negative height", {640, 480}, true, [](VLDocument& d) { d.setRenderHeight(-7); }, {1, 1}},
        {"not proportional", {640, 480}, false, [](VLDocument& d) { d.setRenderWidth(100); }, {100, 480}},
        // 60000 x 50000 overflows 32 bits.
        {"large sides", {50000, 50000}, true, [](VLDocument& d) { d.setRenderWidth(60000); }, {60000, 60000}},
        {"beyond 32 bits", {1, 2000000000}, true, [](VLDocument& d) { d.setRenderWidth(2); }, {2, INT32_MAX}},
        // The second side recomputes the first: 320 x 100 / 240.
        {"both sides", {640, 480}, true, [](VLDocument& d) { d.setRenderWidthHeight(320, 100); }, {133, 100}},
        {"both sides exactly", {640, 480}, true,
         [](VLDocument& d) { d.setRenderSizeIgnoringProportion(320, 100); }, {320, 100}},
    };
    for (const Case& c : cases) {
        auto document = documentOfSize(c.start.width, c.start.height, c.proportional);
        c.edit(*document);
        EXPECT_EQ(sizeOf(*document), c.expected) << c.what;
        EXPECT_EQ(document->proportionalRenderSize(), c.proportional) << c.what;
        EXPECT_TRUE(document->isDocumentEdited()) << c.what;

        document->undoManager()->undo();
        EXPECT_EQ(sizeOf(*document), c.start) << c.what;
        EXPECT_FALSE(document->undoManager()->canUndo()) << c.what << ": one edit, one undo step";
        // Redo has to restore the stored result, not replay the edit through the ratio: 320 x 100
        // set exactly would otherwise come back as 133 x 100.
        document->undoManager()->redo();
        EXPECT_EQ(sizeOf(*document), c.expected) << c.what;
        EXPECT_EQ(document->proportionalRenderSize(), c.proportional) << c.what;
    }
}

TEST(DocumentRenderSize, NewDocumentRendersAtThePlaceholdersSize) {
    VLDocument document;
    const auto placeholder = VLMorphTarget::defaultTextureRep();
    ASSERT_NE(placeholder, nullptr);
    // The parentheses keep the macro from splitting its argument at the comma inside the braces.
    EXPECT_EQ(sizeOf(document), (Size{placeholder->pixelsWide(), placeholder->pixelsHigh()}));
    EXPECT_GT(document.renderWidth(), 0);
    EXPECT_GT(document.renderHeight(), 0);
}

TEST(DocumentRenderSize, UnknownSizeLeavesTheOtherSideAlone) {
    VLDocument document;
    // With both sides 0 there is no ratio to divide by, so the side not being set stays as it is,
    // here even at 0 instead of being raised to 1.
    document.setRenderSize(NSSize{0, 0}); // no size known yet
    document.setRenderWidth(100);
    EXPECT_EQ(sizeOf(document), (Size{100, 0}));
    document.setRenderHeight(50);
    EXPECT_EQ(sizeOf(document), (Size{100, 50}));
}

TEST(DocumentRenderSize, FirstMediumFixesTheSizeLaterOnesAskTheUser) {
    auto document = documentOfSize(640, 480);
    EXPECT_FALSE(document->mediaSizeNeedsDecision(NSSize{1024, 768})) << "nothing loaded yet";

    document->undoManager()->beginUndoGrouping(); // the import's own step
    // 1024 x 500 is deliberately not 4:3: setting the sides in turn through the old ratio would
    // give 1024 x 768, then 666 x 500.
    EXPECT_TRUE(document->adoptRenderSizeOfFirstMedia(1024, 500));
    document->undoManager()->endUndoGrouping();
    EXPECT_EQ(sizeOf(*document), (Size{1024, 500})) << "not bent to the old proportions";
    EXPECT_TRUE(document->proportionalRenderSize());
    EXPECT_TRUE(document->srcImageSet());

    EXPECT_FALSE(document->adoptRenderSizeOfFirstMedia(300, 200));
    EXPECT_EQ(sizeOf(*document), (Size{1024, 500}));
    // A later medium raises the question only when its size differs from the current one.
    EXPECT_TRUE(document->mediaSizeNeedsDecision(NSSize{300, 200}));
    EXPECT_FALSE(document->mediaSizeNeedsDecision(NSSize{1024, 500}));

    // The size and the source-image flag must come back together in this single undo.
    document->undoManager()->undo();
    EXPECT_EQ(sizeOf(*document), (Size{640, 480}));
    EXPECT_FALSE(document->srcImageSet());
    EXPECT_FALSE(document->undoManager()->canUndo());
}

TEST(DocumentRenderSize, PlainStoreTruncatesAndRegistersNoUndo) {
    VLDocument document;
    document.setRenderSize(NSSize{200.9, 100.2});
    EXPECT_EQ(sizeOf(document), (Size{200, 100}));
    // 1e12 does not fit an int32_t, and a bare cast of it would be undefined, so the store has to
    // clamp first. Its lower bound is 0, the unknown size, not the 1 of the proportional setters.
    document.setRenderSize(NSSize{-3, 1e12});
    EXPECT_EQ(sizeOf(document), (Size{0, INT32_MAX}));
    EXPECT_FALSE(document.undoManager()->canUndo());
    EXPECT_EQ(document.renderSize().width, 0);
}

} // namespace
