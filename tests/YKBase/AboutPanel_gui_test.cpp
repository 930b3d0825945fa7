#include "ModalAnswer.h"
#include "QtTestApplication.h"
#include "NSBundle+PaxBase.h"
#include "YKAboutPanelController.h"

#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBrowser>
#include <gtest/gtest.h>

namespace {

// Runs the panel modally and ends the run the way `end` does, once the panel is up.
void showAndEnd(YKAboutPanelController& panel, const std::function<void()>& end) {
    const ModalAnswer answering = answerModalWindow(
        "about panel", [&](QWidget& window) { return &window == panel.window(); }, [end](QWidget&) { end(); });
    panel.showWindow();
}

} // namespace

TEST(YKAboutPanel, VersionTexts) {
    QtTestApplication();
    EXPECT_EQ(YKAboutPanelController::versionString().toStdString(), yk_name() + " " + yk_marketingVersion());
    EXPECT_EQ(YKAboutPanelController::buildVersionString().toStdString(), "(build " + yk_buildVersion() + ")");
    EXPECT_FALSE(yk_marketingVersion().empty());
}

TEST(YKAboutPanel, ClickOnTheIconEndsTheRunAndTheFadeHidesThePanelReadyForTheNextShowing) {
    QtTestApplication();
    YKAboutPanelController panel;
    panel.setFadeInterval(3600 * 1000); // the test steps the fade itself; the timer never does meanwhile
    showAndEnd(panel, [&] { QTest::mouseClick(panel.iconView(), Qt::LeftButton); });
    QWidget* window = panel.window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(panel.isFading());
    EXPECT_DOUBLE_EQ(panel.alpha(), 0.8); // one step at once

    for (int step = 0; step < 4; ++step)
        panel.fade();
    EXPECT_EQ(panel.alpha(), 0.0);
    EXPECT_TRUE(window->isVisible()); // the step that reaches 0 still shows it
    panel.fade();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(panel.isFading());
    EXPECT_EQ(panel.alpha(), 1.0);
    EXPECT_DOUBLE_EQ(window->windowOpacity(), 1.0);

    // Shown again: the same panel, opaque, not rebuilt.
    showAndEnd(panel, [&] { QTest::mouseClick(panel.iconView(), Qt::LeftButton); });
    EXPECT_EQ(panel.window(), window);
    EXPECT_TRUE(window->isVisible());
}

TEST(YKAboutPanel, ClosingFadesInsteadAndEndsTheModalRun) {
    QtTestApplication();
    YKAboutPanelController panel;
    bool closed = true;
    showAndEnd(panel, [&] { closed = panel.window()->close(); });
    EXPECT_FALSE(closed);
    EXPECT_TRUE(panel.window()->isVisible());
    EXPECT_TRUE(panel.isFading());
    for (int step = 0; step < 5; ++step)
        panel.fade();
    EXPECT_FALSE(panel.window()->isVisible());

    // Asked to close while only fading (no modal run): the fade goes on, the panel is not closed.
    panel.window()->show();
    EXPECT_FALSE(panel.window()->close());
    EXPECT_TRUE(panel.isFading());
}

TEST(YKAboutPanel, CreditsFromTheBundleAtTheirBeginningAndPageButtonsOnlyWithAnAddress) {
    QtTestApplication();
    YKAboutPanelController panel;
    showAndEnd(panel, [&] { QTest::mouseClick(panel.iconView(), Qt::LeftButton); });
    QTextBrowser* text = panel.textView();
    EXPECT_TRUE(text->toPlainText().startsWith("Velora for Linux")) << text->toPlainText().toStdString();
    EXPECT_EQ(text->verticalScrollBar()->value(), 0);
    EXPECT_TRUE(text->isReadOnly());
    EXPECT_TRUE(panel.versionField()->text().startsWith(YKAboutPanelController::versionString()));

    using Page = YKAboutPanelController::Page;
    EXPECT_FALSE(panel.pageButton(Page::first)->isVisibleTo(panel.window()));
    EXPECT_FALSE(panel.pageButton(Page::second)->isVisibleTo(panel.window()));
    panel.setPageAddress(Page::second, QUrl("https://example.org/velora"));
    EXPECT_FALSE(panel.pageButton(Page::first)->isVisibleTo(panel.window()));
    EXPECT_TRUE(panel.pageButton(Page::second)->isVisibleTo(panel.window()));
    panel.setPageAddress(Page::second, QUrl());
    EXPECT_FALSE(panel.pageButton(Page::second)->isVisibleTo(panel.window()));
}

// The credits' scroll bar scrolls them: a click on it leaves the panel up, where a click on the text ends its run.
TEST(YKAboutPanel, AClickOnTheCreditsScrollBarScrollsWithoutEndingTheRun) {
    QtTestApplication();
    YKAboutPanelController panel;
    bool fadingAfterScroll = true;
    int scrolled = 0;
    showAndEnd(panel, [&] {
        QTextBrowser* text = panel.textView();
        text->setPlainText(QString("A line of the credits.\n").repeated(200));
        QScrollBar* bar = text->verticalScrollBar();
        ASSERT_TRUE(QTest::qWaitFor([&] { return bar->isVisible(); }));
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(bar->width() / 2, bar->height() - 30));
        scrolled = bar->value();
        fadingAfterScroll = panel.isFading();
        QTest::mouseClick(text->viewport(), Qt::LeftButton);
    });
    EXPECT_GT(scrolled, 0);
    EXPECT_FALSE(fadingAfterScroll);
    EXPECT_TRUE(panel.isFading()) << "the click on the text ended the run";
}
