// The editor panes' menu commands on a document window: the Edit commands go to the focused pane, Hide Curves to
// every pane, full screen moves the split view that holds them.
#include "NSBitmapImageRep.h"
#include "NSUserDefaults.h"
#include "PMTexture.h"
#include "QtTestApplication.h"
#include "VLCurve.h"
#include "VLDocument.h"
#include "VLDocumentWindowController.h"
#include "VLEditorCommands.h"
#include "VLFullscreenController.h"
#include "VLModelArchivedClasses.h"
#include "VLMorphTarget.h"
#include "VLOpenGLEditorView.h"

#include <QLineEdit>
#include <QMainWindow>
#include <QSplitter>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// The program registers the archivable classes at start-up; a test program does it here.
const bool registered = (VLModelRegisterArchivedClasses(), true);

/// A document window whose editor area (a splitter of two panes) sits beside a text field, with one selected
/// curve in the target.
struct CommandWindow {
    // Members are built in the order they stand here, so the application exists before the
    // document, the controller and the widgets, which Qt cannot create without one.
    bool applicationMade = (QtTestApplication(), true);
    std::shared_ptr<VLDocument> document = std::make_shared<VLDocument>();
    VLDocumentWindowController controller{document};
    QSplitter* editorArea = new QSplitter(Qt::Horizontal);
    // These start without a parent. The splitter takes the panes over in addWidget and is itself
    // taken into the window with the central widget, so the destructor deletes none of them.
    VLOpenGLEditorView* panes[2] = {new VLOpenGLEditorView, new VLOpenGLEditorView};
    QLineEdit* field = new QLineEdit;

    CommandWindow() {
        // Set before any test can ask for full screen, and removed by the destructor so that the
        // setting does not reach other tests in the process.
        NSUserDefaults::standardUserDefaults().setBool(true, VLDisableFullcreenWarningKey);
        VLMorphTarget* target = document->selectedMorphTarget();
        target->replaceTextureAtIndex(0, std::make_shared<PMTexture>(NSBitmapImageRep::alphaFirstBitmap(40, 30)));
        // Editors 0 and 1 both show channel 0, the 40 x 30 picture just put in.
        target->setChannelForEditor(0, 0);
        target->setChannelForEditor(0, 1);
        // Nothing selects the square afterwards; the copy test relies on the addition leaving it
        // selected.
        target->addSquareWithFrame(NSMakeRect(0.2, 0.2, 0.3, 0.3));
        for (int i = 0; i < 2; ++i) {
            panes[i]->setEditorID(i);
            panes[i]->setDocument(document.get());
            editorArea->addWidget(panes[i]);
        }
        auto* central = new QWidget;
        auto* layout = new QVBoxLayout(central);
        // Added before the field, which gives the splitter layout index 0, the place the full
        // screen test expects it to return to.
        layout->addWidget(editorArea);
        layout->addWidget(field);
        controller.window()->setCentralWidget(central);
        controller.window()->resize(500, 300);
        controller.window()->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(controller.window()));
        VLInstallEditorCommands(controller);
    }
    ~CommandWindow() { NSUserDefaults::standardUserDefaults().removeObjectForKey(VLDisableFullcreenWarningKey); }
    bool enabled(const std::string& name) { return controller.windowActions.at(name).isEnabled(); }
    void perform(const std::string& name) { controller.windowActions.at(name).perform(); }
};

TEST(EditorCommands, EditCommandsGoToTheFocusedPaneOnly) {
    CommandWindow w;
    w.field->setFocus();
    for (const char* name : {"cut:", "copy:", "paste:", "delete:", "selectAll:"})
        EXPECT_FALSE(w.enabled(name)) << name << " without a focused pane";
    w.panes[1]->setFocus();
    // Asks the window for its focus widget, which does not depend on the window system having made
    // the window active.
    ASSERT_EQ(w.controller.window()->focusWidget(), w.panes[1]);
    EXPECT_TRUE(w.enabled("copy:"));
    w.perform("copy:");
    EXPECT_TRUE(w.enabled("paste:"));
    w.perform("paste:");
    // The square and its pasted copy make two; selecting both is what lets one delete bring the
    // count to 0.
    EXPECT_EQ(w.document->selectedMorphTarget()->curveCount(), 2u);
    w.perform("selectAll:");
    w.perform("delete:");
    EXPECT_EQ(w.document->selectedMorphTarget()->curveCount(), 0u);
}

TEST(EditorCommands, HideCurvesTogglesEveryPane) {
    CommandWindow w;
    w.perform("changeHideCurves:");
    EXPECT_TRUE(w.panes[0]->pane().hideCurves && w.panes[1]->pane().hideCurves);
    EXPECT_TRUE(w.controller.windowActions.at("changeHideCurves:").isChecked());
    w.perform("changeHideCurves:");
    EXPECT_FALSE(w.panes[0]->pane().hideCurves || w.panes[1]->pane().hideCurves);
}

TEST(EditorCommands, FullScreenMovesTheEditorAreaAndEscapeInAPaneBringsItBack) {
    CommandWindow w;
    // Taken before the command runs, because full screen gives the splitter another parent.
    QWidget* home = w.editorArea->parentWidget();
    EXPECT_TRUE(w.enabled("enterFullscreen:"));
    w.perform("enterFullscreen:");
    EXPECT_TRUE(w.document->isFullscreen());
    EXPECT_NE(w.editorArea->window(), w.controller.window());
    EXPECT_TRUE(w.editorArea->window()->windowFlags().testFlag(Qt::FramelessWindowHint));
    // The key goes to a pane, not to the window, so leaving has to work from the widget that has
    // the keyboard.
    QTest::keyClick(w.panes[0], Qt::Key_Escape);
    EXPECT_FALSE(w.document->isFullscreen());
    EXPECT_EQ(w.editorArea->parentWidget(), home);
    // The right parent alone is not enough: a splitter merely appended again would land below the
    // text field, at index 1.
    EXPECT_EQ(home->layout()->indexOf(w.editorArea), 0);
}

} // namespace
