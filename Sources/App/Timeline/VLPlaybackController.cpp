#include "VLPlaybackController.h"

#include "VLCustomRatePanel.h"
#include "VLDocument.h"
#include "VLFrameRates.h"
#include "VLInterfaceText.h"
#include "VLPlaybackTimerClock.h"
#include "VLUserPrompts.h"
#include "YKNumberText.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QKeySequence>
#include <QWidget>

namespace {

/// Whether `widget`, having the focus, does something of its own with the unmodified `key` that the transport
/// also answers; a text field takes its keys through the shortcut override itself.
bool controlUsesKey(const QWidget& widget, int key) {
    if (qobject_cast<const QComboBox*>(&widget))
        return key == Qt::Key_Space || key == Qt::Key_Home || key == Qt::Key_End;
    if (qobject_cast<const QAbstractSlider*>(&widget))
        return key == Qt::Key_Home || key == Qt::Key_End || key == Qt::Key_Left || key == Qt::Key_Right;
    if (qobject_cast<const QAbstractButton*>(&widget))
        return key == Qt::Key_Space;
    return false;
}

} // namespace

VLPlaybackController::VLPlaybackController(VLDocument& document, std::function<double()> now, QObject* parent)
    : QObject(parent), document_(&document), clock_(std::make_shared<VLPlaybackTimerClock>(std::move(now))) {
    document_->setPlaybackClock(clock_);
    play_ = makeAction("play", QKeySequence(Qt::Key_Space), [](VLDocument& d) { d.play(); });
    beginning_ = makeAction("goToBeginning", QKeySequence(Qt::Key_Home), [](VLDocument& d) { d.goToBeginning(); });
    end_ = makeAction("goToEnd", QKeySequence(Qt::Key_End), [](VLDocument& d) { d.goToEnd(); });
    previousFrame_ =
        makeAction("goToPreviousFrame", QKeySequence(Qt::Key_Left), [](VLDocument& d) { d.goToPreviousFrame(); });
    nextFrame_ = makeAction("goToNextFrame", QKeySequence(Qt::Key_Right), [](VLDocument& d) { d.goToNextFrame(); });
    previousKeyframe_ = makeAction("goToPreviousKeyframe", QKeySequence(Qt::CTRL | Qt::Key_Left),
                                   [](VLDocument& d) { d.goToPreviousKeyframe(); });
    nextKeyframe_ = makeAction("goToNextKeyframe", QKeySequence(Qt::CTRL | Qt::Key_Right),
                               [](VLDocument& d) { d.goToNextKeyframe(); });
}

VLPlaybackController::~VLPlaybackController() {
    documentWillClose();
}

QAction* VLPlaybackController::makeAction(const char* name, QKeySequence shortcut,
                                          std::function<void(VLDocument&)> perform) {
    auto* action = new QAction(this);
    action->setObjectName(name);
    action->setShortcut(shortcut);
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(action, &QAction::triggered, this, [this, perform = std::move(perform)] {
        if (document_)
            perform(*document_);
    });
    return action;
}

void VLPlaybackController::installActions(QWidget* widget) {
    widget->addActions({play_, beginning_, end_, previousFrame_, nextFrame_, previousKeyframe_, nextKeyframe_});
    window_ = widget;
    // The override question goes to the focused control, not to the window: only the application sees it first.
    if (QCoreApplication* application = QCoreApplication::instance())
        application->installEventFilter(this);
}

bool VLPlaybackController::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ShortcutOverride || !window_)
        return false;
    auto* control = qobject_cast<QWidget*>(watched);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (!control || !control->hasFocus() || !control->isEnabled() || key->modifiers() != Qt::NoModifier ||
        !controlUsesKey(*control, key->key()))
        return false;
    // In the window or in a panel of its own (the blend and motion editor, the key panel), which carry the same
    // shortcuts.
    const QWidget* owner = control;
    while (owner && owner != window_)
        owner = owner->parentWidget();
    if (!owner)
        return false;
    event->accept(); // the key goes to the control as a key press, not to the transport's shortcut
    return true;
}

void VLPlaybackController::documentWillClose() {
    if (!document_)
        return;
    rateObservation_.reset();
    // Only playback is the transport's to stop: the window lets the document's movies go, once, as it closes.
    document_->setPlaying(false);
    clock_->cancelAll();
    document_->setPlaybackClock(nullptr);
    document_ = nullptr;
}

void VLPlaybackController::setRatePopUp(QComboBox* popUp) {
    if (ratePopUp_)
        disconnect(ratePopUp_.data(), nullptr, this, nullptr);
    ratePopUp_ = popUp;
    if (!ratePopUp_)
        return;
    if (document_) {
        selectRateInPopUp(int(document_->indexOfSelectedFrameRate()));
        // Undo and redo change the rate too.
        rateObservation_ = document_->notificationCenter().addObserverForName(
            VLDocumentDidChangeNotification, document_, [this](const NSNotification&) {
                if (document_)
                    selectRateInPopUp(int(document_->indexOfSelectedFrameRate()));
            });
    }
    connect(ratePopUp_.data(), &QComboBox::activated, this, &VLPlaybackController::changeRate);
}

void VLPlaybackController::selectRateInPopUp(int index) {
    if (!ratePopUp_)
        return;
    const QSignalBlocker quiet(ratePopUp_.data());
    if (document_ && index == int(document_->indexOfSelectedFrameRate()))
        VLShowDocumentFrameRate(*ratePopUp_, *document_);
    else
        ratePopUp_->setCurrentIndex(index);
}

void VLShowDocumentFrameRate(QComboBox& popUp, const VLDocument& document) {
    const int index = int(document.indexOfSelectedFrameRate());
    // A custom rate in force is named on the last item, which is then the one checked and opens the panel on it.
    const int custom = int(VLCustomFrameRateIndex);
    if (custom < popUp.count())
        popUp.setItemText(custom, index == custom
                                      ? VLLocalizedText("frame_rate_custom_in_force",
                                                        YKNumberText(document.frameRate(), 3, popUp.locale(), true))
                                      : QString::fromStdString(VLFrameRateNames()[size_t(custom)]));
    popUp.setCurrentIndex(index);
}

void VLPlaybackController::changeRate(int index) {
    if (!document_)
        return;
    const int previous = int(document_->indexOfSelectedFrameRate());
    QWidget* window = ratePopUp_ ? ratePopUp_->window() : nullptr;
    VLUserPrompts& prompts = prompts_ ? *prompts_ : VLDefaultUserPrompts();
    if (!prompts.confirm(window, VLLocalizedText("alert_rate_change_title"), VLLocalizedText("alert_rate_change_msg")) ||
        !document_) {
        selectRateInPopUp(previous);
        return;
    }
    if (index == int(VLCustomFrameRateIndex)) {
        VLCustomRatePanel panel(*document_, window);
        panel.setObjectName("ratePanel");
        if (panel.exec() != 0) {
            selectRateInPopUp(previous);
            return;
        }
    }
    if (!document_->changeRate(uint32_t(index))) {
        selectRateInPopUp(previous);
        return;
    }
    selectRateInPopUp(int(document_->indexOfSelectedFrameRate()));
}
