#pragma once
#include <QColor>
#include <QRectF>

#include <memory>

class QPainter;
class YKTime;

/// One keyframe as the channel view draws and hits it: a 7 by 7 square at the key's time and user-unit value.
/// The three colours are shared by every cell.
class YKKeyCell {
public:
    YKKeyCell();

    /// The key's time (a copy is kept); the zero time at first.
    const std::shared_ptr<YKTime>& time() const { return time_; }
    void setTime(const YKTime& time);
    /// The keyframe's value in the channel's user unit.
    float value() const { return value_; }
    void setValue(float value) { value_ = value; }
    /// Where the cell is drawn and hit, in the view's coordinates (y upwards).
    const QRectF& controlPointFrame() const { return controlPointFrame_; }
    void setControlPointFrame(const QRectF& frame) { controlPointFrame_ = frame; }
    bool isSelected() const { return selected_; }
    void setSelected(bool selected) { selected_ = selected; }

    /// Fills the frame with the selected or plain interior colour, then frames it in the border colour at width
    /// 0.5. The painter maps the view's coordinates.
    void drawWithFrame(const QRectF& frame, QPainter& painter) const;

    static void setBorderColor(const QColor& color);
    static void setInteriorColor(const QColor& color);
    static void setSelectedInteriorColor(const QColor& color);
    static QColor borderColor();
    static QColor interiorColor();
    static QColor selectedInteriorColor();

private:
    std::shared_ptr<YKTime> time_;
    float value_ = 0;
    QRectF controlPointFrame_;
    bool selected_ = false;
};
