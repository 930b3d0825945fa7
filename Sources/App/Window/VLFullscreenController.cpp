/*
 * Moves one view between its place in the document window and a temporary frameless window.
 * Entering records the view's parent, index, sizes and frame before reparenting it, and leaving
 * uses that record to put it back. Whether full screen is on is read from fullscreenWindow_ alone,
 * so both directions update that pointer before they tell the document, the action and the
 * listeners. The action, the two shortcuts, a close of the window and the destructor all leave
 * through exitFullscreen.
 */
#include "VLFullscreenController.h"

#include "NSException.h"
#include "NSUserDefaults.h"
#include "VLDocument.h"
#include "VLModelStrings.h"
#include "YKInterfaceExtensions.h"

#include <QAction>
#include <QBoxLayout>
#include <QEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

QString text(const char* key) {
    return QString::fromStdString(VLLocalizedString(key));
}

VLFullscreenController::WarningAnswer askWithAlert(QWidget* parent) {
    QMessageBox alert(QMessageBox::Warning, text("fullscreen_title"), text("fullscreen_msg"), QMessageBox::NoButton,
                      parent);
    QPushButton* ok = alert.addButton(text("fullscreen_ok"), QMessageBox::AcceptRole);
    QPushButton* dontShow = alert.addButton(text("fullscreen_dontshow"), QMessageBox::ActionRole);
    alert.addButton(text("fullscreen_cancel"), QMessageBox::RejectRole);
    yk_prepareAlert(alert, ok);
    alert.exec();
    if (alert.clickedButton() == dontShow)
        return VLFullscreenController::WarningAnswer::dontShowAgain;
    // A dismissal by any other route than the two named buttons, such as Escape, counts as cancel.
    return alert.clickedButton() == ok ? VLFullscreenController::WarningAnswer::ok
                                       : VLFullscreenController::WarningAnswer::cancel;
}

} // namespace

VLFullscreenController::VLFullscreenController(VLDocument& document, QWidget* fullscreenView, QObject* parent)
    : QObject(parent), document_(document), view_(fullscreenView), toggleAction_(new QAction(text("menu_fullscreen"), this)) {
    askWarning = askWithAlert;
    toggleAction_->setCheckable(true);
    toggleAction_->setShortcut(QKeySequence(Qt::Key_F11));
    // Connected to triggered, not toggled: the setChecked calls on entering and leaving would
    // otherwise toggle full screen again.
    connect(toggleAction_, &QAction::triggered, this, [this] { toggleFullscreen(); });
}

VLFullscreenController::~VLFullscreenController() {
    if (isFullscreen())
        exitFullscreen();
}

bool VLFullscreenController::isFullscreen() const {
    return fullscreenWindow_ != nullptr;
}

void VLFullscreenController::toggleFullscreen() {
    if (isFullscreen())
        exitFullscreen();
    else
        enterFullscreen();
}

void VLFullscreenController::showFullscreenWarning() {
    NSUserDefaults& defaults = NSUserDefaults::standardUserDefaults();
    if (defaults.boolForKey(VLDisableFullcreenWarningKey))
        return;
    // With no askWarning function set, nothing is asked and the default stays as it is.
    if (askWarning && askWarning(view_ ? view_->window() : nullptr) == WarningAnswer::dontShowAgain)
        defaults.setBool(true, VLDisableFullcreenWarningKey);
}

void VLFullscreenController::enterFullscreen() {
    if (isFullscreen())
        NSException::raise("Already in fullscreen");
    if (!view_)
        return;
    // The default alert runs its own event loop, in which the window may be moved or resized, so
    // the screen and the view's place are read after the answer.
    showFullscreenWarning();
    QScreen* screen = view_->window()->screen();
    const QRect screenFrame = screen ? screen->geometry() : QRect();

    regularSuperview_ = view_->parentWidget();
    regularFrame_ = view_->geometry();
    regularIndex_ = -1;
    regularSplitterSizes_.clear();
    // For a splitter showing 300, 900 and 250 with the view in the middle, this keeps index 1 and
    // all three sizes, which moveBack needs to restore the neighbours too.
    if (auto* splitter = qobject_cast<QSplitter*>(regularSuperview_.data())) {
        regularIndex_ = splitter->indexOf(view_);
        regularSplitterSizes_ = splitter->sizes();
    } else if (regularSuperview_ && regularSuperview_->layout()) {
        regularIndex_ = regularSuperview_->layout()->indexOf(view_);
    }

    auto* window = new QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint);
    // Closing must not delete the window, since exitFullscreen disposes of it after the view has
    // moved out.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->setGeometry(screenFrame);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    connect(escape, &QShortcut::activated, this, [this] { exitFullscreen(); });
    auto* f11 = new QShortcut(QKeySequence(Qt::Key_F11), window);
    connect(f11, &QShortcut::activated, this, [this] { exitFullscreen(); });
    // Set before the filter is installed and the window shown, because eventFilter recognises the
    // window by this pointer.
    fullscreenWindow_ = window;
    window->installEventFilter(this);
    window->showFullScreen();
    window->raise();
    window->activateWindow();

    document_.setIsFullscreen(true);
    toggleAction_->setChecked(true);
    emit fullscreenChanged(true);
}

void VLFullscreenController::exitFullscreen() {
    if (!isFullscreen())
        return;
    QPointer<QWidget> window = fullscreenWindow_;
    // Cleared first, so that a second call arriving while the window is being taken down finds
    // full screen off and returns.
    fullscreenWindow_ = nullptr;
    window->removeEventFilter(this);
    window->hide();
    // Must come before the window's deletion: the view is still its child, and Qt deletes children
    // with their parent.
    if (!moveBack() && view_)
        view_->hide(); // nowhere to go: it goes with the full-screen window
    // Later: this may run inside that window's own close.
    window->deleteLater();
    document_.setIsFullscreen(false);
    toggleAction_->setChecked(false);
    emit fullscreenChanged(false);
}

bool VLFullscreenController::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Close && watched == fullscreenWindow_)
        exitFullscreen();
    // The close event is passed on, not swallowed, so the window's own close continues once the
    // view has left it.
    return QObject::eventFilter(watched, event);
}

bool VLFullscreenController::moveBack() {
    if (!view_ || !regularSuperview_)
        return false;
    if (auto* splitter = qobject_cast<QSplitter*>(regularSuperview_.data())) {
        splitter->insertWidget(regularIndex_, view_);
        // Sizes are set after the insertion because the stored list has an entry for the view as
        // well.
        splitter->setSizes(regularSplitterSizes_);
    } else if (auto* box = regularSuperview_ ? qobject_cast<QBoxLayout*>(regularSuperview_->layout()) : nullptr) {
        box->insertWidget(regularIndex_, view_);
    } else {
        // Without a splitter or box layout there is no index to insert at, so the recorded frame
        // alone restores the position.
        view_->setParent(regularSuperview_);
        view_->setGeometry(regularFrame_);
    }
    // setParent hides a widget, so the view has to be shown again explicitly.
    view_->show();
    return true;
}
