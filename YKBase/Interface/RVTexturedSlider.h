#pragma once
#include <QSlider>

class QImage;

/// A slider drawn from the kit's artwork instead of the style: a three-part track ("texturedSliderTrackSlide" left,
/// middle stretched, right) and a knob ("texturedSliderKnobOn" while dragged, "texturedSliderKnobOff" otherwise).
/// The scroll wheel moves its value too.
class RVTexturedSlider : public QSlider {
    Q_OBJECT
public:
    explicit RVTexturedSlider(Qt::Orientation orientation = Qt::Horizontal, QWidget* parent = nullptr);

    /// Moves the value by the wheel's deltas in points along the slider (up or left raise it, down or right lower
    /// it), then triggers a slider move. The slider's own range applies; nothing moves when the range or the
    /// slider's length is empty.
    void scrollWheel(double deltaX, double deltaY);

    /// The track's rectangle inside `rect`: 1 point in from either end, the middle image's height, centred.
    QRectF trackRect(const QRectF& rect) const;
    /// The knob's rectangle: its x the value's share of the slider's full width less the knob's, centred on the
    /// style's handle vertically.
    QRectF knobRect() const;

    /// The five images, loaded once for the process.
    static const QImage& trackLeftImage();
    static const QImage& trackMiddleImage();
    static const QImage& trackRightImage();
    static const QImage& knobOnImage();
    static const QImage& knobOffImage();

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
};
