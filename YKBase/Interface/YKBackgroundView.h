#pragma once
#include "YKImageBackground.h"

#include <QWidget>

#include <memory>

/// A view that fills itself with a nine-part background. It can be dragged around inside its window
/// (`moveable`) or move the window it sits in (`canMoveWindow`); with both off it behaves like a plain view.
/// A click into an inactive window acts at once.
class YKBackgroundView : public QWidget {
    Q_OBJECT
public:
    explicit YKBackgroundView(QWidget* parent = nullptr);

    const std::shared_ptr<YKImageBackground>& background() const { return background_; }
    /// nullptr draws nothing.
    void setBackground(std::shared_ptr<YKImageBackground> background);
    void setImage(const QImage& image, const std::array<int32_t, 4>& cuts, bool drawsCenterRegion);

    bool moveable() const { return moveable_; }
    void setMoveable(bool moveable) { moveable_ = moveable; }
    bool canMoveWindow() const { return canMoveWindow_; }
    void setCanMoveWindow(bool canMove) { canMoveWindow_ = canMove; }

    /// The frame and the pointer (window coordinates) at the last press.
    QRect frameAtMouseDown() const { return downFrame_; }
    QPoint pointAtMouseDown() const { return downPoint_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool dragsItself() const { return moveable_ && !canMoveWindow_; }

    std::shared_ptr<YKImageBackground> background_;
    bool moveable_ = false;
    bool canMoveWindow_ = false;
    bool dragging_ = false;
    QRect downFrame_;
    QPoint downPoint_;
};
