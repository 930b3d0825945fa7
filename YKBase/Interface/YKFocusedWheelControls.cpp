#include "YKFocusedWheelControls.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QPointer>
#include <QScrollBar>
#include <QWheelEvent>

namespace {

/// Watches the application's events for the controls of one scroll area.
class WheelGuard : public QObject {
public:
    static constexpr const char* name = "YKWheelGuard";

    explicit WheelGuard(QAbstractScrollArea* area) : QObject(area), area_(area) {
        setObjectName(name);
        for (QWidget* child : area->findChildren<QWidget*>())
            if (isGuarded(child))
                keepWheelFromFocusing(child);
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Wheel && event->type() != QEvent::Polish)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || !isGuarded(widget))
            return false;
        if (event->type() == QEvent::Polish) {
            keepWheelFromFocusing(widget);
            return false;
        }
        if (widget->hasFocus())
            return false;
        // The panel scrolls as if the pointer were over its background.
        auto* wheel = static_cast<QWheelEvent*>(event);
        QWidget* viewport = area_->viewport();
        QWheelEvent scroll(viewport->mapFromGlobal(wheel->globalPosition()), wheel->globalPosition(),
                           wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(), wheel->modifiers(),
                           wheel->phase(), wheel->inverted(), wheel->source(), wheel->pointingDevice());
        QCoreApplication::sendEvent(viewport, &scroll);
        event->accept();
        return true;
    }

private:
    bool isGuarded(QWidget* widget) const {
        return YKIsWheelEditedControl(widget) && area_ && area_->isAncestorOf(widget);
    }
    static void keepWheelFromFocusing(QWidget* control) {
        if ((control->focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus)
            control->setFocusPolicy(Qt::StrongFocus);
    }

    QPointer<QAbstractScrollArea> area_;
};

} // namespace

bool YKIsWheelEditedControl(const QWidget* widget) {
    return qobject_cast<const QAbstractSpinBox*>(widget) || qobject_cast<const QComboBox*>(widget) ||
           (qobject_cast<const QAbstractSlider*>(widget) && !qobject_cast<const QScrollBar*>(widget));
}

void YKScrollWheelOverUnfocusedControls(QAbstractScrollArea* area) {
    if (area && !area->findChild<QObject*>(WheelGuard::name, Qt::FindDirectChildrenOnly))
        new WheelGuard(area);
}
