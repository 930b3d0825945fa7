/*
 * Draws the HUD panel: a dark rounded box with a title, a progress bar or spinner, and an optional
 * cancel image. The frame methods work out where each part lies from the widget's current size,
 * and the controller uses the same frames for hit tests and accessibility. The bar is painted
 * here, while the spinner is a child widget. A new value makes the bar's fill glide from where it
 * is shown to its new frame, and a layout cuts that glide short. RVScaleFadeEffect scales and
 * fades the painted result as a whole, leaving the geometry alone.
 */
#include "RVActivityHUDLayer.h"

#include "RVSpinningProgressIndicatorLayer.h"
#include "YKKitImages.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace {

// Rounds to the nearest whole point, halves away from zero.
double nearest(double value) {
    return std::round(value);
}

} // namespace

QSizeF RVActivityHUDPanelSize(const QSizeF& titleSize, double indicatorHeight, bool showsCancelButton) {
    // A title of 90.4 by 18 gives 90 + 96 = 186, raised to the minimum of 200. With an indicator
    // 20 high the height is 20 + 30 + 14 + 18 + 30 = 112, or 122 with the cancel button.
    const double width = std::max(nearest(titleSize.width()) + 96, 200.0);
    double height = indicatorHeight + 30 + 14 + nearest(titleSize.height()) + 30;
    if (showsCancelButton)
        height += 10;
    return QSizeF(width, height);
}

void RVScaleFadeEffect::setScale(double scale) {
    if (scale == scale_)
        return;
    scale_ = scale;
    // The area drawn on depends on the scale, so the effect's bounds must be renewed; a change of
    // opacity only needs a repaint.
    updateBoundingRect();
    update();
}

void RVScaleFadeEffect::setOpacity(double opacity) {
    if (opacity == opacity_)
        return;
    opacity_ = opacity;
    update();
}

QRectF RVScaleFadeEffect::boundingRectFor(const QRectF& rect) const {
    // Bounds grow with the scale but do not shrink below the source: 200 by 112 at 1.5 needs 300
    // by 168 around the same centre, while 0.94 keeps 200 by 112.
    const double grow = std::max(scale_, 1.0);
    QRectF bounds(0, 0, rect.width() * grow, rect.height() * grow);
    bounds.moveCenter(rect.center());
    return bounds;
}

void RVScaleFadeEffect::draw(QPainter* painter) {
    // At rest the source is painted directly, without the detour through a scaled pixmap.
    if (scale_ == 1.0 && opacity_ == 1.0) {
        drawSource(painter);
        return;
    }
    if (opacity_ <= 0)
        return;
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    const QRectF source = sourceBoundingRect(Qt::LogicalCoordinates);
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setOpacity(painter->opacity() * opacity_);
    // Moving the centre to the origin, scaling and moving back makes the panel grow around its
    // middle instead of its top left corner.
    painter->translate(source.center());
    painter->scale(scale_, scale_);
    painter->translate(-source.center());
    painter->drawPixmap(offset, pixmap);
    painter->restore();
}

RVActivityHUDLayer::RVActivityHUDLayer(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    effect_ = new RVScaleFadeEffect(this);
    setGraphicsEffect(effect_);
    sliderGlide_ = new QVariantAnimation(this);
    sliderGlide_->setDuration(sliderGlideMs);
    sliderGlide_->setEasingCurve(QEasingCurve::Linear);
    connect(sliderGlide_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    // setIndeterminate stops sliderGlide_, so the glide must exist by now.
    setIndeterminate(false);
    setValue(0);
}

QFont RVActivityHUDLayer::titleFont() {
    QFont font = QApplication::font();
    font.setPixelSize(15);
    return font;
}

QSizeF RVActivityHUDLayer::titleSize() const {
    if (title_.empty())
        return QSizeF(0, 0);
    const QFontMetricsF metrics(titleFont());
    return QSizeF(metrics.horizontalAdvance(QString::fromStdString(title_)), metrics.height());
}

// Only repaints. The panel's size depends on the title, so the caller has to fit it again, as the
// controller does through sizeToFit.
void RVActivityHUDLayer::setTitle(const std::string& title) {
    if (title == title_)
        return;
    title_ = title;
    update();
}

void RVActivityHUDLayer::setValue(double value) {
    if (value == value_)
        return;
    // Read before value_ changes: this is the frame now on screen, possibly in the middle of a
    // glide, from which the new glide sets out.
    const QRectF from = shownSliderFrame();
    value_ = std::clamp(value, 0.0, 100.0);
    glideSlider(from);
}

void RVActivityHUDLayer::setIndeterminate(bool indeterminate) {
    // While needsToInitializeLayers_ is set, a call goes through even if the mode is unchanged, so
    // that the first one sets up the bar or spinner.
    if (indeterminate == indeterminate_ && !needsToInitializeLayers_)
        return;
    indeterminate_ = indeterminate;
    needsToInitializeLayers_ = false;
    delete spinner_;
    spinner_ = nullptr;
    hasProgressBar_ = false;
    sliderGlide_->stop();
    if (indeterminate_) {
        spinner_ = new RVSpinningProgressIndicatorLayer(this);
        spinner_->setObjectName("progressIndicatorLayer");
        spinner_->setGeometry(0, 0, int(indicatorHeight()), int(indicatorHeight()));
        spinner_->setColor(Qt::white);
        spinner_->startProgressAnimation();
    } else {
        hasProgressBar_ = true;
    }
    layoutSublayers();
    update();
}

void RVActivityHUDLayer::setShowsCancelButton(bool shows) {
    if (shows == showsCancelButton_)
        return;
    showsCancelButton_ = shows;
    update();
}

void RVActivityHUDLayer::setCancelImageOpacity(double opacity) {
    cancelImageOpacity_ = opacity;
    update();
}

QSizeF RVActivityHUDLayer::sizeToFit() const {
    return RVActivityHUDPanelSize(titleSize(), indicatorHeight(), showsCancelButton_);
}

QRectF RVActivityHUDLayer::progressBarFrame() const {
    return QRectF(24, 30, nearest(width() - 48.0), indicatorHeight());
}

QRectF RVActivityHUDLayer::sliderFrame() const {
    const QRectF inset = progressBarFrame().adjusted(5, 5, -5, -5);
    const double fullWidth = inset.width();
    // The fill is at least as wide as it is high, so its round ends stay whole. A track of 152 by
    // 20 leaves 142 by 10 inside: 50 gives a width of 71, and 0 gives a circle of 10.
    const double width = std::min(std::max(value_ / 100.0 * fullWidth, inset.height()), fullWidth);
    return QRectF(inset.x(), inset.y(), width, inset.height());
}

QRectF RVActivityHUDLayer::activityIndicatorFrame() const {
    if (indeterminate_)
        return spinner_ ? QRectF(nearest(width() / 2.0 - spinner_->width() / 2.0), 30, spinner_->width(),
                                 spinner_->height())
                        : QRectF();
    return progressBarFrame();
}

QRectF RVActivityHUDLayer::cancelButtonFrame() const {
    // The empty frame contains no point, so hit tests need no separate check for a hidden button.
    if (!showsCancelButton_)
        return QRectF();
    // In a panel of 200 by 122 the image lies at (90, 92), leaving 10 points below it.
    return QRectF(nearest(width() / 2.0 - 10), height() - 30.0, 20, 20);
}

QRectF RVActivityHUDLayer::shownSliderFrame() const {
    if (!hasProgressBar_)
        return QRectF();
    if (sliderGlide_->state() == QAbstractAnimation::Running)
        return sliderGlide_->currentValue().toRectF();
    return sliderFrame();
}

void RVActivityHUDLayer::glideSlider(const QRectF& from) {
    // Stopped before the new end values are set; when the fill is already in place no glide
    // starts.
    sliderGlide_->stop();
    const QRectF to = sliderFrame();
    if (hasProgressBar_ && from != to) {
        sliderGlide_->setStartValue(from);
        sliderGlide_->setEndValue(to);
        sliderGlide_->start();
    }
    update();
}

void RVActivityHUDLayer::layoutProgressSlider() {
    // A running glide heads for a frame computed from the old size. Stopping it makes
    // shownSliderFrame return sliderFrame for the present size.
    sliderGlide_->stop();
    update();
}

void RVActivityHUDLayer::layoutSublayers() {
    if (spinner_)
        spinner_->move(int(nearest(width() / 2.0 - spinner_->width() / 2.0)), 30);
    layoutProgressSlider();
}

void RVActivityHUDLayer::resizeEvent(QResizeEvent*) {
    layoutSublayers();
}

void RVActivityHUDLayer::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.7f));
    painter.drawRoundedRect(rect(), 14, 14);

    if (!title_.empty()) {
        const QSizeF size = titleSize();
        // The bar's frame sets the title's height in spinner mode too, since both indicators start
        // 30 points down; the 14 matches the gap in RVActivityHUDPanelSize.
        const QRectF titleRect(nearest(width() / 2.0 - size.width() / 2.0),
                               progressBarFrame().bottom() + 14, size.width(), size.height());
        const QString text = QString::fromStdString(title_);
        painter.setFont(titleFont());
        // A hard shadow one point below the text.
        painter.setPen(QColor::fromRgbF(0, 0, 0, 0.9f));
        painter.drawText(titleRect.translated(0, 1), Qt::AlignCenter, text);
        painter.setPen(Qt::white);
        painter.drawText(titleRect, Qt::AlignCenter, text);
        painter.setPen(Qt::NoPen);
    }

    if (hasProgressBar_) {
        const QRectF track = progressBarFrame();
        // The border lies inside the track, as a layer's border does.
        const QRectF stroke = track.adjusted(1.5, 1.5, -1.5, -1.5);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Qt::white, 3));
        // The pen runs 1.5 inside the track, so its radius is smaller by as much: 8.5 instead of
        // 10 for a track 20 high.
        const double trackRadius = std::max(0.0, track.height() / 2 - 1.5);
        painter.drawRoundedRect(stroke, trackRadius, trackRadius);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        const QRectF fill = shownSliderFrame();
        const double fillRadius = sliderFrame().height() / 2;
        painter.drawRoundedRect(fill, fillRadius, fillRadius);
    }

    if (showsCancelButton_) {
        // Set after everything else is painted, so only the cancel image dims.
        painter.setOpacity(cancelImageOpacity_);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(cancelButtonFrame(), YKKitImageNamed("HUDCloseButton"));
    }
}
