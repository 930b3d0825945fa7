#include "YKInterfaceExtensions.h"

#include "RVActivityHUDLayer.h"
#include "YKBundleText.h"

#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <QWindow>

#include <cinttypes>
#include <cstdio>

namespace {

void walkChildren(QWidget* parent, const std::function<void(QWidget*, bool&)>& block) {
    for (QObject* child : parent->children()) {
        auto* view = qobject_cast<QWidget*>(child);
        if (!view)
            continue;
        bool stop = false;
        block(view, stop);
        if (stop)
            return;
        walkChildren(view, block);
    }
}

} // namespace

void yk_enumerateDeeplySubviews(QWidget* root, const std::function<void(QWidget* view, bool& stop)>& block) {
    if (root && block)
        walkChildren(root, block);
}

void yk_toggleWindow(QWidget* window) {
    if (!window)
        return;
    if (window->isVisible()) {
        window->hide();
        return;
    }
    window->show();
    window->raise();
    window->activateWindow();
}

QScreen* yk_screenForPoint(const QPoint& point) {
    for (QScreen* screen : QGuiApplication::screens())
        if (screen->geometry().contains(point))
            return screen;
    return nullptr;
}

bool yk_isInFullscreen(const QWidget& window) {
    return window.window()->isFullScreen();
}

double yk_standardWindowTitlebarHeight() {
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (!window->isVisible() || (window->flags() & Qt::FramelessWindowHint))
            continue;
        if (window->type() != Qt::Window && window->type() != Qt::Dialog)
            continue;
        return window->frameMargins().top();
    }
    return 0;
}

void yk_beginSheetModalForWindow(QMessageBox* alert, QWidget* window,
                                 std::function<void(QMessageBox* alert, int returnCode)> completion) {
    // The alert owns the block through the connection and deletes itself once the block has run: nothing the
    // caller holds needs to outlive the call.
    yk_beginSheet(alert, window, [alert, completion = std::move(completion)](int result) {
        if (completion)
            completion(alert, result);
        alert->deleteLater();
    });
}

namespace {

// Made once and kept for the life of the process, as the menu item that shows it is.
QTextBrowser* acknowledgmentsText = nullptr;

QWidget* makeAcknowledgmentsWindow() {
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setObjectName("YKAcknowledgments");
    window->setWindowTitle(QObject::tr("Acknowledgments"));
    window->resize(480, 400);
    auto* layout = new QVBoxLayout(window);
    acknowledgmentsText = new QTextBrowser(window);
    acknowledgmentsText->setOpenExternalLinks(true);
    layout->addWidget(acknowledgmentsText);
    if (const auto html = yk_bundleHTMLText("Acknowledgments")) {
        acknowledgmentsText->setHtml(*html);
        acknowledgmentsText->moveCursor(QTextCursor::Start);
    }
    if (QScreen* screen = QGuiApplication::primaryScreen())
        window->move(screen->availableGeometry().center() - window->rect().center());
    return window;
}

} // namespace

QWidget* yk_showAcknowledgments() {
    static QWidget* window = makeAcknowledgmentsWindow();
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

QTextBrowser* yk_acknowledgmentsTextView() {
    return acknowledgmentsText;
}

std::string yk_description(const QWidget& widget) {
    const QRect frame = widget.geometry();
    const QPointF position = QRectF(frame).center();
    double scale = 1.0;
    if (auto* effect = qobject_cast<RVScaleFadeEffect*>(widget.graphicsEffect()))
        scale = effect->scale();
    char text[1024];
    std::snprintf(text, sizeof text,
                  "%s (0x%" PRIxPTR ")\n"
                  "position=(%f, %f)\n"
                  "bounds origin=(%f %f)\n"
                  "bounds size=(%f %f)\n"
                  "anchor point=(%f %f)\n"
                  "transform: t=[%f %f %f], r=%f, s=%f\n"
                  "subl-transform: t=[%f %f %f], r=%f, s=%f",
                  widget.metaObject()->className(), reinterpret_cast<uintptr_t>(&widget), position.x(), position.y(),
                  0.0, 0.0, double(frame.width()), double(frame.height()), 0.5, 0.5, 0.0, 0.0, 0.0, 0.0, scale, 0.0,
                  0.0, 0.0, 0.0, 1.0);
    return text;
}
