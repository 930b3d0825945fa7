#include "YKColorWell.h"

#include "NSColor.h"

#include <QColorDialog>
#include <QPainter>
#include <QStyleOptionFrame>

#include <algorithm>
#include <cmath>

namespace {
constexpr int CheckerSquare = 4;
constexpr int Inset = 3; // the frame around the colour

// A colour read from a document or the defaults may hold anything; a widget shows components within 0...1.
float shownComponent(double value) {
    return std::isnan(value) ? 0.0f : float(std::clamp(value, 0.0, 1.0));
}
} // namespace

YKColorWell::YKColorWell(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, &YKColorWell::openDialog);
}

YKColorWell::~YKColorWell() {
    delete dialog_.data();
}

void YKColorWell::setColor(const QColor& color) {
    if (!color.isValid() || color == color_)
        return;
    color_ = color;
    update();
    emit colorChanged(color_);
}

void YKColorWell::openDialog() {
    if (dialog_) {
        dialog_->raise();
        return;
    }
    dialog_ = new QColorDialog(color_, this);
    // Qt's own dialog on every desktop: a desktop's native one may drop the alpha channel.
    dialog_->setOptions(QColorDialog::ShowAlphaChannel | QColorDialog::DontUseNativeDialog);
    if (!dialogTitle_.isEmpty())
        dialog_->setWindowTitle(dialogTitle_);
    dialog_->setAttribute(Qt::WA_DeleteOnClose);
    // Only the accepted colour counts: the dialog's live choices would otherwise each become a change (and, for a
    // document's colour, an undo step).
    connect(dialog_, &QColorDialog::colorSelected, this, &YKColorWell::setColor);
    dialog_->open();
}

QColorDialog* YKColorWell::dialog() const {
    return dialog_;
}

QSize YKColorWell::sizeHint() const {
    return {44, 22};
}

QSize YKColorWell::minimumSizeHint() const {
    return {2 * Inset + 2 * CheckerSquare, 2 * Inset + 2 * CheckerSquare};
}

void YKColorWell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QStyleOptionFrame frame;
    frame.initFrom(this);
    frame.lineWidth = 1;
    frame.state |= isDown() ? QStyle::State_Sunken : QStyle::State_Raised;
    style()->drawPrimitive(QStyle::PE_Frame, &frame, &painter, this);

    const QRect inside = rect().adjusted(Inset, Inset, -Inset, -Inset);
    painter.setClipRect(inside);
    // The checkerboard only shows through a colour that is not opaque.
    if (color_.alpha() < 255)
        for (int y = inside.top(); y <= inside.bottom(); y += CheckerSquare)
            for (int x = inside.left(); x <= inside.right(); x += CheckerSquare) {
                const bool light = ((x - inside.left()) / CheckerSquare + (y - inside.top()) / CheckerSquare) % 2 == 0;
                painter.fillRect(QRect(x, y, CheckerSquare, CheckerSquare),
                                 light ? QColor(204, 204, 204) : QColor(153, 153, 153));
            }
    painter.fillRect(inside, color_);
    if (!isEnabled())
        painter.fillRect(inside, QColor::fromRgbF(1, 1, 1, 0.5f));
    if (hasFocus()) {
        painter.setClipping(false);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

QColor YKQColorFromNSColor(const NSColor& color) {
    return QColor::fromRgbF(shownComponent(color.redComponent()), shownComponent(color.greenComponent()),
                            shownComponent(color.blueComponent()), shownComponent(color.alphaComponent()));
}

std::shared_ptr<NSColor> YKNSColorFromQColor(const QColor& color) {
    return NSColor::colorWithCalibratedRed(color.redF(), color.greenF(), color.blueF(), color.alphaF());
}
