#include "YKFocusKeeper.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace {

class FocusKeeper : public QObject {
public:
    FocusKeeper(QWidget* control, QWidget* instead) : QObject(control), control_(control), instead_(instead) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A disabled control loses the focus before it hears that it is disabled: its focus-out is the moment.
        // The focus is taken back at once, before the control Qt chose hears of it (and selects its text).
        if (watched == control_ && event->type() == QEvent::FocusOut && !control_->isEnabled() && instead_ &&
            instead_->isEnabled() && instead_->isVisible() && instead_->window() == control_->window())
            instead_->setFocus(Qt::OtherFocusReason);
        return false;
    }

private:
    QPointer<QWidget> control_;
    QPointer<QWidget> instead_;
};

} // namespace

void YKKeepFocusNearWhenDisabled(QWidget* control, QWidget* instead) {
    if (control && instead)
        control->installEventFilter(new FocusKeeper(control, instead));
}
