#include "YKInterfaceExtensions.h"

#include "RVActivityHUDLayer.h"
#include "YKAlertFrame.h"
#include "YKBundleText.h"

#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QShortcut>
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

namespace {

/// The first button of `alert` in the role that goes on with what the alert is about.
QAbstractButton* acceptingButton(const QMessageBox& alert) {
    const QList<QAbstractButton*> buttons = alert.buttons();
    for (QMessageBox::ButtonRole role : {QMessageBox::AcceptRole, QMessageBox::YesRole, QMessageBox::ApplyRole})
        for (QAbstractButton* button : buttons)
            if (alert.buttonRole(button) == role)
                return button;
    return buttons.isEmpty() ? nullptr : buttons.front();
}

/// Whether `widget` is `ancestor` or one of its windows, however deep.
bool isWithin(const QWidget* widget, const QWidget* ancestor) {
    for (; widget; widget = widget->parentWidget())
        if (widget == ancestor)
            return true;
    return false;
}

/// Gives an alert the keyboard as it comes up, with the focus on its default button, and keeps it there while the
/// alert is up: the window system may hand the keyboard to a window the alert blocks, where no key does anything
/// (an alert that comes up while a panel of its window has the keyboard sees it go to the window).
class AlertKeyboard : public QObject {
public:
    AlertKeyboard(QMessageBox& alert, QAbstractButton* button) : QObject(&alert), alert_(&alert), button_(button) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Compared as objects, and the alert held as a widget: the filter also sees the events of the alert's
        // destruction, when it is a message box no more.
        if (watched != parent())
            return false;
        if (event->type() == QEvent::Show) {
            QObject::disconnect(focusWatch_);
            focusWatch_ = connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focus) {
                if (blocks(focus))
                    takeKeyboard();
            });
            // Once shown: a window still being shown cannot be activated.
            QMetaObject::invokeMethod(this, [this] { takeKeyboard(); }, Qt::QueuedConnection);
        } else if (event->type() == QEvent::Hide) {
            QObject::disconnect(focusWatch_);
        }
        return false;
    }

private:
    bool blocks(QWindow* focus) const {
        if (!alert_ || !alert_->isVisible() || !focus || focus == alert_->windowHandle())
            return false;
        const QWidget* focused = nullptr;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->windowHandle() == focus)
                focused = window;
        if (!focused || isWithin(focused, alert_))
            return false;
        switch (alert_->windowModality()) {
        case Qt::ApplicationModal:
            return true;
        case Qt::WindowModal:
            return alert_->parentWidget() && isWithin(focused, alert_->parentWidget()->window());
        default:
            return false;
        }
    }

    void takeKeyboard() {
        if (!alert_ || !alert_->isVisible())
            return;
        if (button_)
            button_->setFocus(Qt::ActiveWindowFocusReason);
        alert_->raise();
        alert_->activateWindow();
    }

    QPointer<QWidget> alert_;
    QPointer<QAbstractButton> button_;
    QMetaObject::Connection focusWatch_;
};

} // namespace

QString yk_alertTextKeepingPathsWhole(const QString& text) {
    // A path with the quotes around it and the punctuation after it: a word that starts with "/". Qt may break a
    // line after any "/" of a path, even right after its first: a path is a line of its own instead, which breaks
    // nowhere, and copying the alert's text still gives the path as it is.
    static const QRegularExpression path(QStringLiteral("(?<!\\S)[“\"‘']?/[^\\s/]\\S*"));
    if (Qt::mightBeRichText(text))
        return {};
    // The words around the paths keep their line breaks.
    const auto words = [&text](qsizetype from, qsizetype to) {
        return text.mid(from, to - from).trimmed().toHtmlEscaped().replace(u'\n', QStringLiteral("<br>"));
    };
    QString html;
    qsizetype done = 0;
    for (auto found = path.globalMatch(text); found.hasNext();) {
        const QRegularExpressionMatch match = found.next();
        html += words(done, match.capturedStart());
        html += QStringLiteral("<p style=\"white-space:pre; margin:0\">") + match.captured().toHtmlEscaped() +
                QStringLiteral("</p>");
        done = match.capturedEnd();
    }
    if (done == 0)
        return {};
    return html + words(done, text.size());
}

void yk_prepareAlert(QMessageBox& alert, QAbstractButton* button) {
    for (const bool informative : {false, true}) {
        const QString shown = informative ? alert.informativeText() : alert.text();
        if (const QString whole = yk_alertTextKeepingPathsWhole(shown); !whole.isEmpty()) {
            alert.setTextFormat(Qt::RichText);
            informative ? alert.setInformativeText(whole) : alert.setText(whole);
        }
    }
    if (!button)
        button = alert.defaultButton() ? alert.defaultButton() : acceptingButton(alert);
    if (auto* push = qobject_cast<QPushButton*>(button)) {
        alert.setDefaultButton(push);
        push->setAutoDefault(true);
        push->setFocus();
    }
    alert.installEventFilter(new AlertKeyboard(alert, button));
    yk_fitAlertFrame(alert);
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
    // A window to read and put away, as a panel is: Escape closes it (it is only hidden, and kept).
    auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    QObject::connect(close, &QShortcut::activated, window, &QWidget::close);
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
