#pragma once
#include <QGraphicsEffect>
#include <QSizeF>
#include <QWidget>

#include <string>

class QVariantAnimation;
class RVSpinningProgressIndicatorLayer;

/// The size a progress HUD panel wants for a title of `titleSize` (zero without a title): at least 200 wide, 96
/// wider than the title; the indicator, margins and title stacked, 10 higher with a cancel button.
QSizeF RVActivityHUDPanelSize(const QSizeF& titleSize, double indicatorHeight, bool showsCancelButton);

/// Draws its widget scaled about the widget's centre and at an opacity: the zoom-and-fade of the HUD panel,
/// applied to the panel and everything inside it.
class RVScaleFadeEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    explicit RVScaleFadeEffect(QObject* parent = nullptr) : QGraphicsEffect(parent) {}

    double scale() const { return scale_; }
    void setScale(double scale);
    double opacity() const { return opacity_; }
    void setOpacity(double opacity);
    QRectF boundingRectFor(const QRectF& rect) const override;

protected:
    void draw(QPainter* painter) override;

private:
    double scale_ = 1.0;
    double opacity_ = 1.0;
};

/// The panel of the progress HUD: a translucent black rounded rectangle with a centred title under either a
/// progress bar (a white-bordered track whose white fill glides to the value) or a spinner, and an optional
/// cancel image at the bottom. It computes its own size from its title and mode. Geometry below is in the
/// widget's coordinates (y down): the indicator sits 30 points below the top, the title 14 points under it.
class RVActivityHUDLayer : public QWidget {
    Q_OBJECT
public:
    explicit RVActivityHUDLayer(QWidget* parent = nullptr);

    static constexpr int sliderGlideMs = 200;

    const std::string& title() const { return title_; }
    void setTitle(const std::string& title);
    double value() const { return value_; }
    /// Clamped to 0...100; the fill glides to its new width.
    void setValue(double value);
    bool isIndeterminate() const { return indeterminate_; }
    /// Builds the sublayers of the new mode; the current mode again changes nothing once built.
    void setIndeterminate(bool indeterminate);
    bool showsCancelButton() const { return showsCancelButton_; }
    void setShowsCancelButton(bool shows);
    bool needsToInitializeLayers() const { return needsToInitializeLayers_; }

    /// The size the panel wants (see RVActivityHUDPanelSize), the title measured in the title font.
    QSizeF sizeToFit() const;
    /// 40 with the spinner, 20 with the progress bar.
    double indicatorHeight() const { return indeterminate_ ? 40 : 20; }
    QRectF progressBarFrame() const;
    /// The bar inset by 5 on every side, as wide as the value's share, but never narrower than high.
    QRectF sliderFrame() const;
    /// The spinner's frame in indeterminate mode, else the bar's.
    QRectF activityIndicatorFrame() const;
    /// The 20 x 20 cancel image, 10 points above the bottom; empty when not shown.
    QRectF cancelButtonFrame() const;
    /// The fill as drawn now (gliding towards `sliderFrame`); empty in indeterminate mode.
    QRectF shownSliderFrame() const;
    QVariantAnimation* sliderAnimation() const { return sliderGlide_; }
    RVSpinningProgressIndicatorLayer* activityIndicatorLayer() const { return spinner_; }

    /// The title's font: the system font at 15 points.
    static QFont titleFont();
    QSizeF titleSize() const;

    double cancelImageOpacity() const { return cancelImageOpacity_; }
    void setCancelImageOpacity(double opacity);

    /// The zoom and fade the HUD animates; 1 and 1 at rest.
    double presentationScale() const { return effect_->scale(); }
    void setPresentationScale(double scale) { effect_->setScale(scale); }
    double presentationOpacity() const { return effect_->opacity(); }
    void setPresentationOpacity(double opacity) { effect_->setOpacity(opacity); }

    /// Places the fill at `sliderFrame` at once (a running glide stops).
    void layoutProgressSlider();
    /// Places the spinner and the fill for the current size, without animation.
    void layoutSublayers();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    /// Lets the fill glide from `from` to `sliderFrame` over 0.2 s.
    void glideSlider(const QRectF& from);

    std::string title_;
    double value_ = 0;
    bool indeterminate_ = false;
    bool showsCancelButton_ = false;
    bool needsToInitializeLayers_ = true;
    bool hasProgressBar_ = false;
    double cancelImageOpacity_ = 1.0;
    RVSpinningProgressIndicatorLayer* spinner_ = nullptr;
    QVariantAnimation* sliderGlide_ = nullptr;
    RVScaleFadeEffect* effect_ = nullptr;
};
