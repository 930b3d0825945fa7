#pragma once
#include <QPointer>
#include <QWidget>

class QTimer;

/// The balloon's background: a light rounded panel over a 10-point strip holding a pointer that points down at
/// the middle of the bottom edge. Not opaque.
class YKParameterBackgroundView : public QWidget {
    Q_OBJECT
public:
    explicit YKParameterBackgroundView(QWidget* parent = nullptr);

    /// The rounded panel and the pointer's three corners (tip first), in the view's coordinates.
    QRectF panelRect() const;
    QPolygonF pointerTriangle() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

/// A pop-up balloon that holds a parameter view, sits centred on a view of another window with its bottom edge
/// on that view's bottom edge, and fades in and out in steps of 0.2 every 0.025 s while sliding by 5 points.
/// Frameless tool window; its fading needs a compositing window manager to be seen.
class YKBalloonWindow : public QWidget {
    Q_OBJECT
public:
    /// A balloon for `parameterView` (which it takes as a child), or nullptr without a view.
    static YKBalloonWindow* balloonWindowWithView(QWidget* parameterView);

    static constexpr int fadeIntervalMs = 25;

    /// Remembers `view` (not owned) when it is given; nullptr changes nothing.
    void attachToView(QWidget* view);
    QWidget* attachedView() const { return attachedView_; }
    QWidget* parameterView() const { return parameterView_; }

    /// Fades in beside the attached view; nothing while already shown.
    void showBalloon();
    /// Fades out; nothing unless fully shown.
    void hideBalloon();
    /// Hidden at once.
    void hideWithoutAnimation();
    /// One fade step (the timer's action).
    void fade();
    /// Centres the balloon on the attached view, bottom edges together.
    void updatePositionToAttachedView();

    bool isShowing() const { return showing_; }
    bool isShown() const { return shown_; }
    double alpha() const { return alpha_; }
    QPoint attachedPoint() const { return attachedPoint_; }
    QTimer* fadeTimer() const { return fadeTimer_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit YKBalloonWindow(QWidget* parameterView);
    void setAlpha(double alpha);
    void startFadeTimer();
    void stopFadeTimer();
    void detachFromParentWindow();

    QPointer<QWidget> parameterView_;
    QPointer<QWidget> attachedView_;
    QPointer<QWidget> observedWindow_;
    QPoint attachedPoint_;
    QTimer* fadeTimer_ = nullptr;
    double alpha_ = 0;
    bool showing_ = false;
    bool shown_ = false;
};
