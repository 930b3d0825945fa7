// The curve clipboard on the system clipboard: the MIME format, the change count and the paste cascade.
#include "NSException.h"
#include "NSUndoManager.h"
#include "QtTestApplication.h"
#include "VLCurve.h"
#include "VLCurveClipboard.h"
#include "VLDocument.h"
#include "VLModelArchivedClasses.h"
#include "VLMorphTarget.h"
#include "VLQtCurvesPasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <gtest/gtest.h>

namespace {

// The program registers the archivable classes at start-up; a test program does it here.
const bool registered = (VLModelRegisterArchivedClasses(), true);

// One curve, selected, in a fresh document, with the clipboard under test beside it. Members are
// initialised in the order they are declared, so the application exists before the document is
// built and before the system clipboard is reached through the pasteboard.
struct ClipboardDocument {
    QApplication& application = QtTestApplication();
    VLDocument document;
    VLMorphTarget* target = document.selectedMorphTarget();
    VLQtCurvesPasteboard& pasteboard = VLQtCurvesPasteboard::general();
    VLCurveClipboard clipboard;

    ClipboardDocument() {
        auto curve = target->curveAtIndex(static_cast<int64_t>(target->addBezierCurve()));
        const float at[2] = {0.2f, 0.5f};
        curve->addPointWithCoords(at);
        target->selectCurveAtIndex(0);
        // The set-up edits are dropped from the undo history, so each test starts with an empty
        // one.
        document.undoManager()->removeAllActions();
    }
    float x(int64_t curve) const {
        float c[2];
        // Index 1 is the point the constructor added: a paste without any shift reads back its
        // 0.2.
        target->curveAtIndex(curve)->pointAtIndex(1)->getCoords(c, 0);
        return c[0];
    }
};

TEST(QtCurvesPasteboard, OurCopyCountsOnceAndPastesRoundTripWithTheCascade) {
    ClipboardDocument d;
    const int64_t before = d.pasteboard.changeCount();
    d.clipboard.copy(d.target, d.pasteboard);
    EXPECT_EQ(d.pasteboard.changeCount(), before + 1);
    EXPECT_EQ(d.clipboard.pasteboardChangeCount(), d.pasteboard.changeCount());
    const QMimeData* offered = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(offered, nullptr);
    EXPECT_EQ(offered->formats(), QStringList{VLCurvesPboardType});
    EXPECT_TRUE(d.clipboard.validate(VLCurveClipboard::Command::paste, d.target, d.pasteboard));

    d.clipboard.paste(d.target, d.pasteboard);
    d.clipboard.paste(d.target, d.pasteboard);
    // The original and two pastes. Each paste of our own copy moves 0.05 further: 0.2 + 0.05 =
    // 0.25, then 0.2 + 0.10 = 0.30.
    ASSERT_EQ(d.target->curveCount(), 3u);
    EXPECT_NEAR(d.x(1), 0.25f, 1e-6f);
    EXPECT_NEAR(d.x(2), 0.3f, 1e-6f);
}

TEST(QtCurvesPasteboard, AnotherWriterRestartsTheCascadeAndForeignBytesPasteNothing) {
    ClipboardDocument d;
    d.clipboard.copy(d.target, d.pasteboard);
    // Someone else puts the same curves up again, with text beside them.
    auto* again = new QMimeData;
    // The bytes are read before setMimeData replaces what is on the clipboard. The clipboard then
    // owns the new object, so the test never deletes it.
    again->setData(VLCurvesPboardType, QGuiApplication::clipboard()->mimeData()->data(VLCurvesPboardType));
    again->setText("curves");
    QGuiApplication::clipboard()->setMimeData(again);
    d.clipboard.paste(d.target, d.pasteboard);
    ASSERT_EQ(d.target->curveCount(), 2u);
    // No shift this time: the change of writer makes this a first paste in place, at 0.2 rather
    // than 0.25.
    EXPECT_NEAR(d.x(1), 0.2f, 1e-6f);

    auto* foreign = new QMimeData;
    foreign->setData(VLCurvesPboardType, QByteArray("not an archive"));
    QGuiApplication::clipboard()->setMimeData(foreign);
    // The format name alone gets as far as decoding, which throws before a curve is added, so the
    // count stays at 2.
    EXPECT_THROW(d.clipboard.paste(d.target, d.pasteboard), NSException);
    EXPECT_EQ(d.target->curveCount(), 2u);

    QGuiApplication::clipboard()->setText("plain text");
    EXPECT_FALSE(d.pasteboard.hasCurves());
    EXPECT_FALSE(d.clipboard.validate(VLCurveClipboard::Command::paste, d.target, d.pasteboard));
}

} // namespace
