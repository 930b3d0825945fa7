// What the window shows while long work runs, and where the keyboard and assistive technologies find themselves
// afterwards: a progress whose title shows whole, the window drawn again where a dialog closed over it, the
// keyboard left where it was by the import buttons, one focused object at a time and a name for every control.
#include "MenuTestSupport.h"
#include "ModalAnswer.h"
#include "ShellTestSupport.h"
#include "VLImageTableView.h"
#include "VLInterfaceText.h"
#include "VLMediaImportController.h"
#include "VLOpenGLEditorView.h"
#include "VLPanesController.h"
#include "VLRenderSheet.h"

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

/// The progress dialog on screen, if any.
QProgressDialog* shownProgress() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QProgressDialog*>(widget); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

/// What of `progress` does not show whole: a line of its text cut short by its label, or a title longer than its
/// window leaves room for beside a title bar's buttons (three of them, a line of the title's height each).
std::vector<std::string> cutPartsOf(QProgressDialog& progress) {
    std::vector<std::string> cut;
    QFont bold = progress.font();
    bold.setBold(true);
    const QFontMetrics title(bold);
    if (progress.width() < title.horizontalAdvance(progress.windowTitle()) + 3 * title.height())
        cut.push_back("the title \"" + progress.windowTitle().toStdString() + "\" in a window " +
                      std::to_string(progress.width()) + " wide");
    if (auto* label = progress.findChild<QLabel*>()) {
        const QFontMetrics metrics(label->font());
        for (const QString& line : label->text().split(QLatin1Char('\n')))
            if (metrics.elidedText(line, Qt::ElideRight, label->contentsRect().width()) != line)
                cut.push_back("the line \"" + line.toStdString() + "\"");
    }
    return cut;
}

/// The screen's pixels over `area` (global coordinates), as the window system shows them.
QImage screenPixels(const QRect& area) {
    return QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
}

/// The share of the pixels of two images of one size that differ.
double differingShare(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.isNull())
        return 0;
    const QImage first = a.convertToFormat(QImage::Format_RGB32), second = b.convertToFormat(QImage::Format_RGB32);
    int64_t differing = 0;
    for (int y = 0; y < first.height(); ++y)
        for (int x = 0; x < first.width(); ++x)
            differing += first.pixel(x, y) != second.pixel(x, y);
    return double(differing) / double(int64_t(first.width()) * first.height());
}

/// Chooses `names` in `folder` in the file dialog, clicked in its list with Ctrl as a user picks several, then Open.
void chooseSeveral(QFileDialog& dialog, const fs::path& folder, const std::vector<std::string>& names) {
    dialog.setDirectory(QString::fromStdString(folder.string()));
    auto* list = dialog.findChild<QAbstractItemView*>(QStringLiteral("listView"));
    ASSERT_NE(list, nullptr);
    const auto rowOf = [list](const std::string& name) {
        const QModelIndex shown = list->rootIndex();
        for (int row = 0; row < list->model()->rowCount(shown); ++row)
            if (list->model()->index(row, 0, shown).data().toString().toStdString() == name)
                return list->model()->index(row, 0, shown);
        return QModelIndex();
    };
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return std::all_of(names.begin(), names.end(), [&](const std::string& name) { return rowOf(name).isValid(); });
    })) << describeModalWindow(dialog);
    for (const std::string& name : names) {
        list->scrollTo(rowOf(name));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, list->visualRect(rowOf(name)).center());
    }
    auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    ASSERT_NE(buttons, nullptr);
    QTest::mouseClick(buttons->button(QDialogButtonBox::Open), Qt::LeftButton);
}

/// Gives `widget` the keyboard in its window, made the active one as the user's click would.
void focus(QWidget& widget) {
    widget.window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(widget.window()));
    widget.setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return widget.hasFocus(); }));
}

/// How a screen reader describes `widget`: its class, its object name and what it is called.
std::string described(QWidget& widget) {
    return std::string(widget.metaObject()->className()) + " \"" + widget.objectName().toStdString() + "\"";
}

} // namespace

// Pictures chosen in the window's own Add Image dialog come in with a progress over the window (its clock runs fast
// here): the window shows again at once where the dialog was, not the dialog's picture until the import ends, and
// the progress shows its title and its lines whole.
TEST(AssembledWindowFeedback, AnImportShowsTheWindowWhereItsDialogWasAndAProgressWithItsTextsWhole) {
    NewDocumentWindow w("feedback-import");
    const fs::path folder = w.folder.path() / "many pictures to import";
    fs::create_directories(folder);
    std::vector<std::string> names;
    for (int i = 0; i < 12; ++i) {
        names.push_back("a picture with a long name, number " + std::to_string(i) + ".ppm");
        writeGreyPicture(folder / names.back(), 320, 240);
    }
    VLMediaImportController& import = *w.controller->panesController().mediaImportController();
    double now = 0;
    import.setProgressClock([&] { return now += 0.2; });
    w.shell.prompts.showsMediaDialogs = true;

    // Where the dialog stood over the window, and what it showed there.
    QRect dialogArea;
    QImage dialogPixels;
    std::vector<std::string> cut;
    bool progressSeen = false, windowShownAgain = false;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        QProgressDialog* progress = shownProgress();
        if (!progress || dialogArea.isEmpty())
            return;
        progressSeen = true;
        for (const std::string& part : cutPartsOf(*progress))
            if (std::find(cut.begin(), cut.end(), part) == cut.end())
                cut.push_back(part);
        // The dialog's part the progress does not cover: its band above the progress, else below it.
        const QRect shown(progress->mapToGlobal(QPoint(0, 0)), progress->size());
        QRect band = dialogArea;
        if (shown.top() - dialogArea.top() >= 20)
            band.setBottom(shown.top() - 1);
        else
            band.setTop(shown.bottom() + 1);
        if (band.height() < 20)
            return;
        const QImage before = dialogPixels.copy(band.translated(-dialogArea.topLeft()));
        windowShownAgain = windowShownAgain || differingShare(before, screenPixels(band)) > 0.5;
    });
    {
        const ModalAnswer answering = answerModal<QFileDialog>([&](QFileDialog& dialog) {
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
            const QRect window(w.controller->window()->mapToGlobal(QPoint(0, 0)), w.controller->window()->size());
            dialogArea = QRect(dialog.mapToGlobal(QPoint(0, 0)), dialog.size()) & window;
            QCoreApplication::processEvents(); // the dialog drawn on screen
            dialogPixels = screenPixels(dialogArea);
            watcher.start(0);
            chooseSeveral(dialog, folder, names);
        });
        QTest::mouseClick(w.controller->window()->findChild<QPushButton*>("addImage"), Qt::LeftButton);
    }
    watcher.stop();
    EXPECT_EQ(w.target->textureCount(), names.size());
    ASSERT_TRUE(progressSeen) << "no progress was shown";
    for (const std::string& part : cut)
        ADD_FAILURE() << "the progress cut " << part;
    EXPECT_TRUE(windowShownAgain) << "the dialog stayed on screen over the window while the pictures came in";
}

// A click on Add Image… or Add Movie… does not take the keyboard: Space after the import plays the document, it
// does not press the button again.
TEST(AssembledWindowFeedback, SpaceAfterAnImportFromTheImagesPanePlaysTheDocument) {
    NewDocumentWindow w("feedback-space");
    for (const char* name : {"first.ppm", "second.ppm"}) {
        w.shell.prompts.mediaAnswer = writeGreyPicture(w.folder.path() / name, 40, 30);
        w.controller->windowActions.at("addImage:").perform();
    }
    VLOpenGLEditorView& pane = *w.controller->editorViews().at(1);
    const struct {
        const char* button;
        bool chooses; // a picture, or the dialog cancelled
    } cases[] = {{"addImage", true}, {"addImage", false}, {"addMovie", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.button) + (c.chooses ? ", a picture chosen" : ", cancelled"));
        w.document.setPlaying(false);
        focus(pane);
        w.shell.prompts.mediaAnswer =
            c.chooses ? std::optional(writeGreyPicture(w.folder.path() / "third.ppm", 40, 30)) : std::nullopt;
        const int asked = w.shell.prompts.mediaAsked;
        auto* button = w.controller->window()->findChild<QPushButton*>(c.button);
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_EQ(w.shell.prompts.mediaAsked, asked + 1);
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        EXPECT_NE(focused, button) << "the button took the keyboard";
        QTest::keyClick(focused, Qt::Key_Space);
        EXPECT_EQ(w.shell.prompts.mediaAsked, asked + 1) << "Space pressed the button again";
        EXPECT_TRUE(w.document.playing()) << "Space plays";
        w.document.setPlaying(false);
    }
}

// The image table's current cell tells assistive technologies it has the focus only while the table has it: once
// the keyboard went elsewhere, one object of the window is focused, and the cell is again when the keyboard is back.
TEST(AssembledWindowFeedback, TheImageTablesCellIsFocusedOnlyWhileTheTableHasTheKeyboard) {
    NewDocumentWindow w("feedback-cell");
    for (const char* name : {"first.ppm", "second.ppm"}) {
        w.shell.prompts.mediaAnswer = writeGreyPicture(w.folder.path() / name, 40, 30);
        w.controller->windowActions.at("addImage:").perform();
    }
    VLImageTableView* table = w.controller->panesController().imageTV();
    ASSERT_NE(table, nullptr);
    // The inspector reads the document once per turn of the event loop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->model()->rowCount() == 2; }));
    focus(*table);
    table->selectRow(1);
    const QModelIndex cell = table->model()->index(1, 0);
    ASSERT_TRUE(cell.isValid());
    ASSERT_EQ(table->currentIndex(), cell);
    QAccessibleInterface* tableFace = QAccessible::queryAccessibleInterface(table);
    ASSERT_NE(tableFace, nullptr);
    const auto cellFace = [&] { return tableFace->tableInterface()->cellAt(1, 0); };
    ASSERT_NE(cellFace(), nullptr);
    EXPECT_TRUE(cellFace()->state().focused);

    VLOpenGLEditorView& pane = *w.controller->editorViews().at(0);
    focus(pane);
    EXPECT_FALSE(cellFace()->state().focused) << "the cell claims the focus the editor has";
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(&pane)->state().focused);
    EXPECT_TRUE(table->selectionModel()->isRowSelected(1, QModelIndex())) << "the selection stays";

    // Back in the table, the keyboard is on the selected row again.
    focus(*table);
    EXPECT_EQ(table->currentIndex(), cell);
    EXPECT_TRUE(cellFace()->state().focused);
    QTest::keyClick(table, Qt::Key_Up);
    EXPECT_TRUE(table->selectionModel()->isRowSelected(0, QModelIndex())) << "the arrows go on from the selected row";
}

// Every control the keyboard reaches, and the window's regions, have a name a screen reader reads out, instead of
// "edit" or "unknown": the panes' zoom fields, the inspector's and the timeline's areas, the render sheet's matte
// image.
TEST(AssembledWindowFeedback, TheControlsAndRegionsOfTheWindowHaveAccessibleNames) {
    NewDocumentWindow w("feedback-names");
    QMainWindow& window = *w.controller->window();
    std::vector<std::string> unnamed;
    const auto check = [&](QWidget& widget) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&widget);
        if (!face || face->text(QAccessible::Name).trimmed().isEmpty())
            unnamed.push_back(described(widget));
    };
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(&window) || widget->isWindow())
            continue;
        // What the keyboard reaches, and the scrolled regions a screen reader moves through.
        const bool reached = (widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled();
        // A header is read by its sections, a spin box's field as the spin box it stands in.
        const bool region = qobject_cast<QAbstractScrollArea*>(widget) && !qobject_cast<QHeaderView*>(widget);
        const bool inner = widget->focusProxy() != nullptr || qobject_cast<QAbstractSpinBox*>(widget->parentWidget());
        if ((reached || region) && !inner)
            check(*widget);
    }
    // The zoom fields of the three panes, which the keyboard reaches as the fields inside their pop-ups.
    int zoomFields = 0;
    for (QComboBox* combo : window.findChildren<QComboBox*>())
        if (combo->isEditable() && combo->lineEdit() && combo->isVisibleTo(&window)) {
            ++zoomFields;
            check(*combo->lineEdit());
        }
    EXPECT_EQ(zoomFields, 3);

    // The render sheet's matte image, beside its switch.
    w.controller->windowActions.at("render:").perform();
    auto* sheet = window.findChild<VLRenderSheet*>();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    for (QAbstractSpinBox* field : sheet->findChildren<QAbstractSpinBox*>())
        check(*field);
    sheet->reject();
    for (const std::string& each : unnamed)
        ADD_FAILURE() << each << " has no accessible name";
}
