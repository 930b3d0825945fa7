#pragma once
#include <QPoint>
#include <QWidget>

/// A floating, frameless tool window with a clear background that the user drags by any point of its
/// background and that never rises above the top of the primary screen (sideways it is not limited). Its
/// translucency needs a compositing window manager; without one the clear parts show black.
class YKTransparentWindow : public QWidget {
    Q_OBJECT
public:
    explicit YKTransparentWindow(const QRect& contentRect = QRect(), QWidget* parent = nullptr);

    /// The pointer's offset from the window's origin at the last press, in screen pixels.
    QPoint initialLocation() const { return initialLocation_; }
    /// Moves the window so that the pointer at `globalPointer` keeps its offset from the origin, its top edge
    /// held at the top of the primary screen.
    void dragTo(const QPoint& globalPointer);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QPoint initialLocation_;
};
