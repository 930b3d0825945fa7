/*
 * Tells accessibility clients how far a task has come, through a widget that paints nothing. The
 * first view constructed installs a factory, from which Qt gets the accessible interface by class
 * name; that interface reads the value from the widget at each query. Setting a value stores it
 * before the event and the signal go out, so a client that asks back sees the new one.
 */
#include "RVAXProgressView.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>

#include <algorithm>
#include <cmath>

namespace {

class RVAXProgressAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit RVAXProgressAccessible(RVAXProgressView* view) : QAccessibleWidget(view, QAccessible::ProgressBar) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.invisible = false; // the view draws nothing but is never ignored
        return state;
    }
    QVariant currentValue() const override { return static_cast<RVAXProgressView*>(widget())->progressValue(); }
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return 100.0; }
    QVariant minimumValue() const override { return 0.0; }
    QVariant minimumStepSize() const override { return 1.0; }
};

QAccessibleInterface* progressViewFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("RVAXProgressView") && object && object->isWidgetType())
        return new RVAXProgressAccessible(static_cast<RVAXProgressView*>(object));
    // Null lets Qt go on to its other factories for this object.
    return nullptr;
}

} // namespace

RVAXProgressView::RVAXProgressView(QWidget* parent) : QWidget(parent) {
    // The static initialiser runs once per process, however many views are created.
    static const bool installed = [] {
        QAccessible::installFactory(progressViewFactory);
        return true;
    }();
    (void)installed;
    setFocusPolicy(Qt::StrongFocus);
}

void RVAXProgressView::setProgressValue(double value) {
    if (value == progressValue_)
        return;
    // A fresh view given 0 has already returned above and stays at 0; 0.3 rounds to 0 and is
    // lifted to 1, 41.5 becomes 42.
    progressValue_ = std::max(1.0, std::round(value));
    QAccessibleValueChangeEvent event(this, progressValue_);
    QAccessible::updateAccessibility(&event);
    emit accessibilityValueChanged(progressValue_);
}
