#pragma once
#include <QSlider>

#include <functional>

class YKSlider;

/// What a slider tells its delegate; a message the delegate does not answer is left empty.
struct YKSliderDelegate {
    std::function<void(YKSlider*)> sliderDidStartMoving;
    /// Answered: a double click calls it instead of moving the knob.
    std::function<void(YKSlider*)> sliderDidReceiveDoubleClick;
    std::function<void(YKSlider*)> sliderDidStopMoving;
};

/// A slider that tells a delegate when a drag starts and ends, and may hand double clicks to it.
class YKSlider : public QSlider {
    Q_OBJECT
public:
    explicit YKSlider(Qt::Orientation orientation = Qt::Horizontal, QWidget* parent = nullptr);

    /// Not owned: the delegate must outlive the slider or be unset first.
    YKSliderDelegate* delegate() const { return delegate_; }
    void setDelegate(YKSliderDelegate* delegate) { delegate_ = delegate; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void tell(std::function<void(YKSlider*)> YKSliderDelegate::*message);

    YKSliderDelegate* delegate_ = nullptr;
    bool tracking_ = false;          // a press whose release ends a drag
    bool swallowRelease_ = false;    // the release after a double click the delegate took
};
