/*
 * Shows one window modally by running a nested event loop, then fades it out with a timer. While
 * the loop runs, an application-wide event filter picks out the clicks and keys that dismiss the
 * panel and quits the loop; control then returns to showWindow, which starts the fade. The window
 * is built once and reused, and non-null `modalLoop_` and `timer_` mark a modal run and a fade in
 * progress.
 */
#include "YKAboutPanelController.h"

#include "NSBundle+PaxBase.h"
#include "YKBundleText.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>

namespace {
constexpr int YKAboutFadeIntervalMs = 50;
constexpr double YKAboutFadeStep = 0.2;
} // namespace

void YKAboutIV::mousePressEvent(QMouseEvent* event) {
    QLabel::mousePressEvent(event);
    emit clicked();
}

YKAboutPanelController::YKAboutPanelController(QObject* parent)
    : QObject(parent), fadeIntervalMs_(YKAboutFadeIntervalMs) {}

// The window has no parent widget, so it is deleted here; its views and buttons go with it.
YKAboutPanelController::~YKAboutPanelController() {
    delete window_;
}

QString YKAboutPanelController::versionString() {
    return QString::fromStdString(yk_name() + " " + yk_marketingVersion());
}

QString YKAboutPanelController::buildVersionString() {
    return QString::fromStdString("(build " + yk_buildVersion() + ")");
}

void YKAboutPanelController::buildWindow() {
    window_ = new QWidget(nullptr, Qt::Dialog | Qt::FramelessWindowHint);
    window_->setObjectName("YKAboutPanel");
    // This filter stays for the window's whole life, so a close request is also caught outside a
    // modal run.
    window_->installEventFilter(this);
    auto* layout = new QVBoxLayout(window_);

    iconView_ = new YKAboutIV(window_);
    iconView_->setAlignment(Qt::AlignCenter);
    iconView_->setPixmap(QApplication::windowIcon().pixmap(128, 128));
    iconView_->setMinimumSize(128, 128);
    connect(iconView_, &YKAboutIV::clicked, this, &YKAboutPanelController::endModalRun);
    layout->addWidget(iconView_);

    versionTF_ = new QLabel(versionString() + " " + buildVersionString(), window_);
    versionTF_->setAlignment(Qt::AlignCenter);
    layout->addWidget(versionTF_);

    aboutTextView_ = new QTextBrowser(window_);
    aboutTextView_->setOpenExternalLinks(true);
    layout->addWidget(aboutTextView_);

    auto* buttons = new QHBoxLayout;
    for (Page page : {Page::first, Page::second}) {
        auto* button = new QPushButton(page == Page::first ? tr("Page 1") : tr("Page 2"), window_);
        // Addresses may be set before the window exists; this applies them, and setPageAddress
        // handles later changes.
        button->setVisible(!pageAddresses_[int(page)].isEmpty());
        connect(button, &QPushButton::clicked, this, [this, page] { showPage(page); });
        pageButtons_[int(page)] = button;
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);
    window_->resize(360, 420);
    window_->setWindowModality(Qt::ApplicationModal);

    if (const auto credits = yk_bundleHTMLText("Credits")) {
        aboutTextView_->setHtml(*credits);
        aboutTextView_->moveCursor(QTextCursor::Start);
    }
    if (QScreen* screen = QGuiApplication::primaryScreen())
        window_->move(screen->availableGeometry().center() - window_->rect().center());
}

void YKAboutPanelController::showWindow() {
    if (!window_)
        buildWindow();
    if (timer_) { // shown again while the last showing still fades out
        timer_->stop();
        delete timer_;
        timer_ = nullptr;
    }
    alpha_ = 1.0;
    window_->setWindowOpacity(alpha_);
    window_->show();
    window_->raise();
    window_->activateWindow();

    // The panel has no button: the user dismisses it with a click or a key, wherever in the panel it lands.
    QEventLoop loop;
    // The loop lives on this stack frame, so the pointer must be cleared before returning;
    // endModalRun would otherwise call into a dead object.
    modalLoop_ = &loop;
    // Installed on the application because clicks and keys go to the child under the mouse or with
    // the focus, not to the window itself.
    qApp->installEventFilter(this);
    loop.exec();
    qApp->removeEventFilter(this);
    modalLoop_ = nullptr;
    startFade();
}

void YKAboutPanelController::endModalRun() {
    if (modalLoop_)
        modalLoop_->quit();
}

void YKAboutPanelController::startFade() {
    if (!timer_) {
        timer_ = new QTimer(this);
        timer_->setInterval(fadeIntervalMs_);
        connect(timer_, &QTimer::timeout, this, &YKAboutPanelController::fade);
        timer_->start();
    }
    // The first step comes at once: opacity 0.8 now, then 0.6, 0.4, 0.2 and 0 on the next four
    // ticks; the fifth tick hides the window.
    fade();
}

void YKAboutPanelController::fade() {
    if (!window_)
        return;
    if (alpha_ > 0) {
        alpha_ -= YKAboutFadeStep;
        if (alpha_ < 1e-9) // five steps of 0.2 reach 0 exactly, not a rounding error above it
            alpha_ = 0;
        window_->setWindowOpacity(alpha_);
        return;
    }
    if (timer_) {
        timer_->stop();
        // This may be running as the timer's own timeout slot, so the timer is deleted later, not
        // in the middle of its signal.
        timer_->deleteLater();
        timer_ = nullptr;
    }
    window_->hide();
    // Made opaque again after hiding, so the panel does not flash up at the end of the fade.
    alpha_ = 1.0;
    window_->setWindowOpacity(alpha_);
}

bool YKAboutPanelController::isFading() const {
    return timer_ != nullptr;
}

bool YKAboutPanelController::dismisses(QObject* receiver, QEvent* event) const {
    const bool key = event->type() == QEvent::KeyPress;
    if (!modalLoop_ || !window_ || (!key && event->type() != QEvent::MouseButtonPress))
        return false;
    // The application filter sees events for other windows too, and for receivers that are not
    // widgets, such as a QWindow; neither may end the run.
    auto* widget = qobject_cast<QWidget*>(receiver);
    if (!widget || widget->window() != window_)
        return false;
    if (key) {
        const int pressed = static_cast<QKeyEvent*>(event)->key();
        return pressed == Qt::Key_Escape || pressed == Qt::Key_Return || pressed == Qt::Key_Enter;
    }
    // The credits' scroll bar scrolls them and a page button opens its page; a click anywhere else dismisses.
    for (QWidget* w = widget; w && w != window_; w = w->parentWidget())
        if (qobject_cast<QScrollBar*>(w) || qobject_cast<QPushButton*>(w))
            return false;
    return true;
}

bool YKAboutPanelController::eventFilter(QObject* watched, QEvent* event) {
    if (dismisses(watched, event)) {
        endModalRun();
        // A key goes no further (Return would follow a link of the credits); a click still reaches its widget.
        return event->type() == QEvent::KeyPress;
    }
    if (watched == window_ && event->type() == QEvent::Close) {
        // Closing the panel fades it out instead; a modal run still going ends with it.
        event->ignore();
        // During a modal run quitting is enough, since showWindow starts the fade when the loop
        // returns. Calling startFade here as well would take an extra step at once.
        if (modalLoop_)
            modalLoop_->quit();
        else
            startFade();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void YKAboutPanelController::setPageAddress(Page page, const QUrl& address) {
    pageAddresses_[int(page)] = address;
    // Before the window is built there is no button yet, and the stored address is all that is
    // needed.
    if (QPushButton* button = pageButtons_[int(page)])
        button->setVisible(!address.isEmpty());
}

void YKAboutPanelController::showPage(Page page) const {
    if (!pageAddresses_[int(page)].isEmpty())
        QDesktopServices::openUrl(pageAddresses_[int(page)]);
}

QPushButton* YKAboutPanelController::pageButton(Page page) const {
    return pageButtons_[int(page)];
}
