// Numbers in the assembled window, in the user's language: every field (the inspector's, the render sheet's, the
// custom frame rate's, the channel panel's, the zoom) reads the locale's decimal mark and "." and never a group
// separator, refuses what it cannot read with a sentence and keeps its value, and every number shows with the same
// mark. A range past the document's end is said before rendering; a custom rate shows in the rate pop-up and its
// panel; the zoom shows whole; a movie's size is the one the sheet and the inspector say.
#include "MenuTestSupport.h"
#include "ModalAnswer.h"
#include "QTMovie.h"
#include "RenderSheetDriving.h"
#include "ShellTestSupport.h"
#include "VLCustomRatePanel.h"
#include "VLDocument.h"
#include "VLDocumentWindowController.h"
#include "VLEditorPaneContainer.h"
#include "VLInterfaceText.h"
#include "VLMorphTarget.h"
#include "VLMorphTransition.h"
#include "VLOpenGLEditorView.h"
#include "VLPanesController.h"
#include "VLRenderSheet.h"
#include "ChannelViewKeys.h"
#include "VLInspectorBlendViews.h"
#include "YKChannelView.h"
#include "YKChannelsLocalization.h"
#include "YKKeyFramedChannel.h"
#include "YKNumberText.h"
#include "YKStackedView.h"
#include "YKTimeValue.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

#include <optional>

namespace fs = std::filesystem;

namespace {

/// The program's locale while it lives: windows made meanwhile take it, as they take the user's.
struct LocaleScope {
    explicit LocaleScope(const char* name) : previous(QLocale()) {
        QLocale::setDefault(QLocale(QString::fromLatin1(name)));
    }
    ~LocaleScope() { QLocale::setDefault(previous); }
    QLocale previous;
};

/// A new document's window in `locale` with two pictures of `width` x `height`, so one transition, and the target
/// and its transition selected. The undo history starts empty.
struct LocalWindow : LocaleScope, NewDocumentWindow {
    explicit LocalWindow(const char* locale, int width = 40, int height = 30)
        : LocaleScope(locale), NewDocumentWindow("numbers-window") {
        for (const char* name : {"first.ppm", "second.ppm"}) {
            shell.prompts.mediaAnswer = writeGreyPicture(folder.path() / name, width, height);
            controller->windowActions.at("addImage:").perform();
        }
        undo().removeAllActions();
        QCoreApplication::processEvents();
    }

    NSUndoManager& undo() const { return *document.undoManager(); }
    QMainWindow& window() const { return *controller->window(); }
    template <class T> T* child(const char* name) const { return window().findChild<T*>(name); }
    void expandEveryPane() {
        YKStackedView& inspector = *controller->inspectorStackView();
        for (int32_t index = 0; index < int32_t(inspector.viewCount()); ++index)
            if (inspector.isCollapsedAtIndex(index))
                inspector.toggleViewAtIndex(index);
        QCoreApplication::processEvents();
    }
    double targetSeconds() const { return YKTimeValueGetSeconds(target->duration()); }
};

/// Gives `control` the keyboard in its window, made the active one as the user's click would.
void focus(QWidget& control) {
    control.window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(control.window()));
    control.setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return control.hasFocus(); }));
}

/// Types `text` into `control` key by key; a character no key of a Latin keyboard gives (an Arabic digit) comes as a
/// key event carrying only its text, as an input method gives it.
void typeKeys(QWidget& control, const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() < 128) {
            QTest::keyClick(&control, char(c.unicode()));
            continue;
        }
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(&control, &press);
        QApplication::sendEvent(&control, &release);
    }
}

/// Types `text` over the number a spin box shows and ends with `done` (Return, or Tab, which leaves the field), as
/// a user does.
void typeInto(QAbstractSpinBox& field, const QString& text, Qt::Key done = Qt::Key_Return) {
    focus(field);
    field.selectAll();
    typeKeys(field, text);
    QTest::keyClick(&field, done);
}

/// In the render sheet Return renders: a range is typed and the field left with Tab.
void typeRange(QAbstractSpinBox& field, const QString& text) {
    typeInto(field, text, Qt::Key_Tab);
}

/// The text of the refusal that shows over `window`, closed with its button; empty when none shows.
QString takeRefusal(QWidget& window) {
    QMessageBox* alert = nullptr;
    const bool shown = QTest::qWaitFor([&] {
        alert = window.findChild<QMessageBox*>("numberRefusal");
        return alert && alert->isVisible();
    });
    if (!shown || !alert)
        return {};
    const QString text = alert->text();
    alert->buttons().front()->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.findChild<QMessageBox*>("numberRefusal"); }));
    return text;
}

} // namespace

TEST(AssembledWindowNumbers, TheInspectorsDurationReadsTheLocalesMarkAndThePointAndRefusesTheRest) {
    struct Case {
        const char* typed;
        std::optional<double> seconds; ///< nothing: refused, the duration kept
    };
    const struct {
        const char* locale;
        std::vector<Case> cases;
    } locales[] = {
        {"de_DE", {{"3.25", 3.25}, {"3,5", 3.5}, {"1.234,5", std::nullopt}, {"drei", std::nullopt}}},
        {"fr_FR", {{"3.25", 3.25}, {"2,5", 2.5}, {"1 000", std::nullopt}}},
        {"en_US", {{"2,5", std::nullopt}, {"2.5", 2.5}, {"1,234.5", std::nullopt}}},
        {"ar_EG", {{"2.5", 2.5}, {"\u0663\u066B\u0662\u0665", 3.25}}}, // Arabic-Indic digits and decimal mark
    };
    for (const auto& l : locales) {
        SCOPED_TRACE(l.locale);
        LocalWindow w(l.locale);
        w.expandEveryPane();
        auto* duration = w.child<QDoubleSpinBox>("targetDuration");
        ASSERT_TRUE(duration && duration->isVisible() && duration->isEnabled());
        for (const Case& c : l.cases) {
            SCOPED_TRACE(c.typed);
            const double before = w.targetSeconds();
            const QString shownBefore = duration->text();
            typeInto(*duration, QString::fromUtf8(c.typed));
            if (c.seconds) {
                EXPECT_NEAR(w.targetSeconds(), *c.seconds, 1e-9);
                EXPECT_EQ(duration->text(), YKNumberText(*c.seconds, 2) + " s") << "shown in the locale's form";
                EXPECT_EQ(w.window().findChild<QMessageBox*>("numberRefusal"), nullptr);
                // The timeline's list names the target with the same decimal mark.
                auto* list = w.child<QListView>("targetsList");
                ASSERT_NE(list, nullptr);
                EXPECT_TRUE(list->model()->index(0, 0).data().toString().contains("(" + YKNumberText(*c.seconds, 2)))
                    << list->model()->index(0, 0).data().toString().toStdString();
                continue;
            }
            const QString refusal = takeRefusal(w.window());
            EXPECT_TRUE(
                refusal.startsWith(QString::fromUtf8("“") + QString::fromUtf8(c.typed) + QString::fromUtf8("”")))
                << refusal.toStdString();
            EXPECT_TRUE(refusal.contains(QLocale().decimalPoint())) << "names the mark it reads";
            EXPECT_DOUBLE_EQ(w.targetSeconds(), before) << "the duration kept";
            EXPECT_EQ(duration->text(), shownBefore) << "and shown again";
        }
    }
}

TEST(AssembledWindowNumbers, TheRenderSheetsRangeIsReadInTheLocaleAndARangePastTheEndIsSaidAndNotRendered) {
    LocalWindow w("de_DE");
    const fs::path movie = w.folder.path() / "Range.mov";
    w.document.setOutputPath(movie.string());
    VLRenderSheet* sheet = openRenderSheet(*w.controller);
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
    sheet->setPrompts(&w.shell.prompts);
    sheet->partialCheckBox()->click();
    ASSERT_TRUE(w.document.hasPartialRendering());
    const double end = w.document.totalDurationInSeconds();
    ASSERT_GT(end, 1);

    // "0.5" is half a second in German too, not 5 or 5000.
    typeRange(*sheet->toField(), "0.5");
    EXPECT_FLOAT_EQ(w.document.renderTo(), 0.5f);
    typeRange(*sheet->toField(), "0,75");
    EXPECT_FLOAT_EQ(w.document.renderTo(), 0.75f);
    EXPECT_EQ(sheet->toField()->text(), "0,750" + VLLocalizedText("render_seconds_suffix"));
    EXPECT_FALSE(sheet->rangeNote()->isVisible());

    // What a misread "3.5" used to become: the field takes it, the sheet says at once that it goes past the end,
    // and Render does not run the export.
    typeRange(*sheet->toField(), "35000");
    EXPECT_FLOAT_EQ(w.document.renderTo(), 35000);
    const QString pastEnd = VLLocalizedText("render_range_past_end", YKNumberText(end, 3, QLocale(), true));
    EXPECT_TRUE(sheet->rangeNote()->isVisible());
    EXPECT_EQ(sheet->rangeNote()->text(), pastEnd);
    EXPECT_TRUE(pastEnd.contains(",")) << pastEnd.toStdString() << ": the end in the locale's form";
    QTest::mouseClick(sheet->renderButton(), Qt::LeftButton);
    EXPECT_FALSE(sheet->isRendering());
    ASSERT_EQ(w.shell.prompts.errorSheets.size(), 1u);
    EXPECT_EQ(w.shell.prompts.errorSheets.front().second, pastEnd);
    EXPECT_FALSE(fs::exists(movie));

    // A "from" at or past the end is said the same way; a range within the document is not.
    typeRange(*sheet->toField(), YKNumberText(end, 3));
    EXPECT_FALSE(sheet->rangeNote()->isVisible());
    typeRange(*sheet->fromField(), YKNumberText(end + 1, 3));
    EXPECT_TRUE(sheet->rangeNote()->isVisible());
    typeRange(*sheet->fromField(), "0");
    EXPECT_FALSE(sheet->rangeNote()->isVisible());

    // A group separator is refused with a sentence, the range kept.
    const float to = w.document.renderTo();
    typeRange(*sheet->toField(), "1.234,5");
    EXPECT_TRUE(takeRefusal(*sheet).startsWith(QString::fromUtf8("“1.234,5” is not a number")));
    EXPECT_FLOAT_EQ(w.document.renderTo(), to);
    sheet->reject();
}

TEST(AssembledWindowNumbers, ACustomRateShowsInThePopUpAndItsPanelOffersIt) {
    LocalWindow w("de_DE");
    w.expandEveryPane();
    QComboBox* rate = w.controller->ratePU();
    ASSERT_NE(rate, nullptr);
    const int custom = rate->count() - 1;
    EXPECT_EQ(rate->itemText(custom), "Custom...") << "no custom rate in force";

    // 12.5 frames per second, typed the German way in the panel the last item opens.
    {
        const ModalAnswer answering = answerModal<VLCustomRatePanel>([](VLCustomRatePanel& panel) {
            panel.rateField()->setText("12,5");
            QTest::mouseClick(panel.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        });
        rate->setCurrentIndex(custom);
        emit rate->activated(custom);
    }
    EXPECT_DOUBLE_EQ(w.document.frameRate(), 12.5);
    EXPECT_EQ(rate->currentIndex(), custom);
    EXPECT_EQ(rate->itemText(custom), VLLocalizedText("frame_rate_custom_in_force", "12,5")) << "the rate is named";

    // Reopened later (the typed rate is not kept in the document), the panel offers the rate in force; what it
    // cannot read is said there, and the panel stays.
    w.document.setReqRate(24);
    {
        const ModalAnswer answering = answerModal<VLCustomRatePanel>([](VLCustomRatePanel& panel) {
            EXPECT_EQ(panel.rateField()->text(), "12,5");
            panel.rateField()->setText("1.000,5");
            QTest::mouseClick(panel.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
            EXPECT_TRUE(panel.isVisible());
            EXPECT_TRUE(panel.messageLabel()->text().startsWith(QString::fromUtf8("“1.000,5” is not a number")))
                << panel.messageLabel()->text().toStdString();
            panel.cancelRate();
        });
        emit rate->activated(custom);
    }
    EXPECT_DOUBLE_EQ(w.document.frameRate(), 12.5) << "cancelled";
    EXPECT_EQ(rate->itemText(custom), VLLocalizedText("frame_rate_custom_in_force", "12,5"));

    // Back on a standard rate, the last item is the plain "Custom..." again.
    rate->setCurrentIndex(4);
    emit rate->activated(4);
    EXPECT_EQ(rate->itemText(custom), "Custom...");
}

TEST(AssembledWindowNumbers, TheZoomFieldShowsTheWholeZoomAndReadsItInTheLocale) {
    for (const char* locale : {"en_US", "de_DE"}) {
        SCOPED_TRACE(locale);
        LocalWindow w(locale);
        VLEditorPaneContainer& pane = *w.controller->editorContainers().at(1);
        QLineEdit& field = *pane.zoomCombo()->lineEdit();
        for (float percent : {146.41f, 3200.0f, 3.13f}) {
            SCOPED_TRACE(percent);
            pane.editorView()->setZoomPercent(percent);
            const QString shown = YKNumberText(percent, 2, QLocale(), true);
            ASSERT_EQ(field.text(), shown);
            // The whole text fits the field: with the cursor at its end, its start is still in view.
            field.setCursorPosition(int(shown.size()));
            const int endX = field.inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
            EXPECT_GE(endX - field.fontMetrics().horizontalAdvance(shown), 0) << "the start is cut";
            EXPECT_LE(endX, field.width());
        }
        // Typed in the locale's form, and refused when unreadable.
        focus(field);
        field.selectAll();
        QTest::keyClicks(&field, YKNumberText(250.5, 1));
        QTest::keyClick(&field, Qt::Key_Return);
        EXPECT_FLOAT_EQ(pane.editorView()->zoomPercent(), 250.5f);
        field.selectAll();
        QTest::keyClicks(&field, "1,5,0");
        QTest::keyClick(&field, Qt::Key_Return);
        EXPECT_TRUE(takeRefusal(w.window()).startsWith(QString::fromUtf8("“1,5,0” is not a number")));
        EXPECT_FLOAT_EQ(pane.editorView()->zoomPercent(), 250.5f);
        EXPECT_EQ(field.text(), YKNumberText(250.5, 1));
        EXPECT_EQ(pane.zoomCombo()->count(), int(std::size(VLEditorPaneContainer::ZoomLevels))) << "nothing added";
    }
}

TEST(AssembledWindowNumbers, TheChannelPanelReadsKeyValuesInTheLocaleAndSaysWhyAMotionChannelKeepsItsKind) {
    LocalWindow w("de_DE");
    const auto transition = w.target->morphTransitions().at(0);
    const auto blend = transition->blendChannel();
    blend->setValueForKeyframe(0.25f, *YKTime::timeWithReal(0.5f));
    w.target->setSelectedTransition(transition.get());
    w.undo().removeAllActions();
    QCoreApplication::processEvents();

    // A double click on the middle key of the inspector's blend view opens the panel.
    YKChannelView& curves = *w.controller->panesController().blendViews()->channelView();
    focus(curves);
    QTest::mouseDClick(&curves, Qt::LeftButton, Qt::NoModifier, ChannelViewKeyAt(curves, 1));
    auto* panel = w.window().findChild<QWidget*>("channelEditorPanel");
    ASSERT_TRUE(panel && panel->isVisible());
    auto* value = panel->findChild<QLineEdit*>("keyValue");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->text(), "0,25") << "shown with the locale's mark";
    for (const char* typed : {"0,5", "0.75"}) {
        SCOPED_TRACE(typed);
        focus(*value);
        value->selectAll();
        QTest::keyClicks(value, typed);
        QTest::keyClick(value, Qt::Key_Return);
        EXPECT_FLOAT_EQ(blend->valueForKeyframe(*YKTime::timeWithReal(0.5f)),
                        float(*YKReadNumber(QString::fromLatin1(typed))));
    }

    // The motion channel of the target's layer keeps its kind: the pop-up goes back, and a sentence says why.
    auto* outline = panel->findChild<QTreeView*>();
    auto* kind = panel->findChild<QComboBox*>("channelKind");
    ASSERT_TRUE(outline && kind);
    // The outline lists the blend channel first, then the motion channel of each layer.
    const QAbstractItemModel& rows = *outline->model();
    ASSERT_GE(rows.rowCount(), 2);
    QModelIndex motion = rows.index(rows.rowCount() - 1, 0);
    if (rows.rowCount(motion) > 0)
        motion = rows.index(0, 0, motion);
    outline->setCurrentIndex(motion);
    ASSERT_EQ(outline->currentIndex(), motion);
    ASSERT_EQ(kind->currentIndex(), 0) << "keyframed";
    QString told;
    {
        const ModalAnswer answering = answerModal<QMessageBox>([&](QMessageBox& alert) {
            told = alert.windowTitle();
            alert.buttons().front()->click();
        });
        focus(*kind);
        QTest::keyClick(kind, Qt::Key_Down); // to "Algebraic", as the arrow keys choose on a closed pop-up
    }
    EXPECT_EQ(told, QString::fromStdString(YKChannelsLocalizedString("channel_kind_fixed_title")));
    EXPECT_EQ(kind->currentIndex(), 0);
    panel->close();
}

TEST(AssembledWindowNumbers, AnOddSizedH264MovieHasTheSizeTheInspectorAndTheSheetSay) {
    LocalWindow w("en_US", 45, 30);
    w.document.setProportionalRenderSize(false);
    w.document.setRenderWidthHeight(451, 300);
    w.expandEveryPane();
    QCoreApplication::processEvents();
    auto* note = w.child<QLabel>("renderSizeCap");
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisible());
    EXPECT_TRUE(note->text().startsWith("Movies of this format are written at 452 × 300 pixels"))
        << note->text().toStdString();

    const fs::path movie = w.folder.path() / "Odd.mov";
    w.document.setOutputPath(movie.string());
    w.document.setHasPartialRendering(true);
    w.document.setRenderFrom(0);
    w.document.setRenderTo(2.0f / 24);
    VLRenderSheet* sheet = openRenderSheet(*w.controller);
    ASSERT_NE(sheet, nullptr);
    sheet->setPrompts(&w.shell.prompts);
    EXPECT_TRUE(sheet->sizeText()->text().startsWith("Movies of this format are written at 452 × 300 pixels"));
    // ProRes keeps odd sides.
    sheet->outputFormatPopUp()->setCurrentIndex(sheet->outputFormatPopUp()->findData(qint64(2)));
    EXPECT_EQ(sheet->sizeText()->text(), "451 × 300 pixels");
    sheet->outputFormatPopUp()->setCurrentIndex(sheet->outputFormatPopUp()->findData(qint64(0)));
    ASSERT_TRUE(renderAndWait(*sheet));
    EXPECT_EQ(sheet->lastResult().status, VLRenderJobResult::finished) << sheet->lastResult().message;
    const auto written = QTMovie::movieWithFile(movie);
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(written->naturalSize().width, 452);
    EXPECT_EQ(written->naturalSize().height, 300);
}
