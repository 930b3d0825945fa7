#include "YKAlertFrame.h"

#include "YKInterfaceExtensions.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QSpacerItem>

#include <algorithm>
#include <cmath>

namespace {

/// How wide `alert` must be for its title: the title in a bold title-bar font a size larger than the program's,
/// and room for the bar's icon and three buttons, each about as wide as the bar is high.
int widthForTitle(const QMessageBox& alert) {
    if (alert.windowTitle().isEmpty())
        return 0;
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * 1.25);
    const QFontMetrics metrics(font);
    const int bar = std::max(int(std::ceil(yk_standardWindowTitlebarHeight())), 2 * metrics.height());
    return metrics.horizontalAdvance(alert.windowTitle()) + 5 * bar;
}

/// Keeps its alert centred over the alert's window while the alert is up.
class AlertPlacement : public QObject {
public:
    /// Found by its name: it is the one child of the alert that bears it.
    static constexpr const char* name = "YKAlertPlacement";
    explicit AlertPlacement(QMessageBox& alert) : QObject(&alert), alert_(&alert) {
        setObjectName(QLatin1String(name));
        alert.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Compared as objects: the filter also sees the events of the alert's destruction.
        if (watched == parent()) {
            if (event->type() == QEvent::Show)
                follow();
            else if (event->type() == QEvent::Hide)
                stopFollowing();
        } else if (watched == window_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
            centreSoon();
        }
        return false;
    }

private:
    void follow() {
        stopFollowing();
        window_ = alert_ && alert_->parentWidget() ? alert_->parentWidget()->window() : nullptr;
        if (!window_)
            return;
        window_->installEventFilter(this);
        // Once the window system has placed it.
        centreSoon();
    }
    void stopFollowing() {
        if (window_)
            window_->removeEventFilter(this);
        window_ = nullptr;
    }
    void centreSoon() {
        QMetaObject::invokeMethod(
            this, [this] { centre(); }, Qt::QueuedConnection);
    }
    void centre() {
        if (!alert_ || !alert_->isVisible() || !window_ || !window_->isVisible())
            return;
        const QRect over = window_->frameGeometry();
        const QSize size = alert_->frameGeometry().size();
        QPoint place = over.center() - QPoint(size.width() / 2, size.height() / 2);
        if (const QScreen* screen = window_->screen()) {
            const QRect free = screen->availableGeometry();
            place.setX(std::clamp(place.x(), free.left(), std::max(free.left(), free.right() + 1 - size.width())));
            place.setY(std::clamp(place.y(), free.top(), std::max(free.top(), free.bottom() + 1 - size.height())));
        }
        if ((place - alert_->frameGeometry().topLeft()).manhattanLength() > 1)
            alert_->move(place);
    }

    QPointer<QMessageBox> alert_;
    QPointer<QWidget> window_;
};

} // namespace

void yk_fitAlertFrame(QMessageBox& alert) {
    if (alert.findChild<QObject*>(QLatin1String(AlertPlacement::name), Qt::FindDirectChildrenOnly))
        return;
    // The message box takes the width its layout asks at least: a spacer across it asks for the title's.
    if (auto* grid = qobject_cast<QGridLayout*>(alert.layout())) {
        const int width = widthForTitle(alert);
        if (width > 0)
            grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                          std::max(1, grid->columnCount()));
    }
    new AlertPlacement(alert);
}
