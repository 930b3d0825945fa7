#pragma once
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

class QAbstractAnimation;
class QParallelAnimationGroup;
class RVActivityHUDLayer;
class RVAXProgressView;
class RVActivityHUDController;

/// The HUD's overlay: a transparent child of the parent view's top-level window laid exactly over the parent
/// view (a translucent top-level window would need a compositor). It takes the clicks that land on it, so the
/// view below is not worked while the HUD is up.
class RVActivityHUDWindow : public QWidget {
    Q_OBJECT
public:
    RVActivityHUDWindow(QWidget* topLevel, RVActivityHUDController* controller);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    RVActivityHUDController* controller_;
};

/// The invisible counterpart of the panel's cancel image for accessibility clients and the keyboard: a
/// push button named "Cancel" that draws nothing.
class RVAXCancelButton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent*) override {}
};

/// A heads-up progress display over a view: a title with a progress bar (0 to 100) or a spinner, and an
/// optional cancel button. It comes in with a 0.3 s zoom (1.5, 0.94, 1.0) and fade, and goes out with a 0.3 s
/// fade and grow to 1.5. Create it over a view, set it up, present it, update `progressValue` while working,
/// dismiss it. GUI thread only. The animations are Qt animations the tests can step by hand.
class RVActivityHUDController : public QObject {
    Q_OBJECT
public:
    /// The HUD for `parentView`, which must lie in a window and outlive the controller or delete it first
    /// (the controller does not own it).
    explicit RVActivityHUDController(QWidget* parentView);
    ~RVActivityHUDController() override;

    static constexpr int animationDurationMs = 300;

    const std::string& title() const { return title_; }
    void setTitle(const std::string& title);
    double progressValue() const { return progressValue_; }
    /// Clamped to 0...100, then shown by the panel and told to accessibility.
    void setProgressValue(double value);
    bool isIndeterminate() const { return indeterminate_; }
    void setIndeterminate(bool indeterminate);
    bool showsCancelButton() const { return showsCancelButton_; }
    void setShowsCancelButton(bool shows);
    /// Run when the cancel button is pressed; dismissing the HUD is left to it.
    void setCancellationBlock(std::function<void()> block) { cancellationBlock_ = std::move(block); }

    /// Shows the panel centred on the parent view.
    void presentAnimated(bool animated) { presentAnimated(animated, QPointF(0, 0)); }
    /// Shows the panel centred on `view` (inside the parent view).
    void presentAnimatedCenteredInView(bool animated, QWidget* view);
    /// Shows the panel with its centre `offset` from the parent view's centre (y down). A HUD already shown keeps
    /// its panel and offset, lays it out again and replays the appearing animation when asked.
    void presentAnimated(bool animated, QPointF offset);
    /// Nothing while hidden. Animated, the panel fades out and the HUD goes when the last running animation ends;
    /// otherwise, or during a running dismissal, it goes at once.
    void dismissAnimated(bool animated);

    /// The cancel button's action.
    void clickBtn();
    /// Press and release on the overlay, in its coordinates: the cancel image dims while pressed; a press on the
    /// bar, the spinner or outside the panel beeps.
    void mouseDown(QPointF location);
    void mouseUp();

    void setNeedslayoutPopupLayer();
    void setNeedslayoutWindow(bool display);
    void layoutAXElements();
    /// Stops every animation at once: nothing appearing, nothing disappearing, the panel at rest.
    void removeAllAnimations();

    QWidget* parentView() const { return parentView_; }
    RVActivityHUDWindow* window() const { return window_.data(); }
    /// The panel while the HUD is shown; nullptr before the first presentation and after a dismissal.
    RVActivityHUDLayer* popupLayer() const { return popupLayer_; }
    int64_t appearingAnimationCounter() const { return appearingAnimationCounter_; }
    bool isDisappearing() const { return disappearing_; }
    QPointF popupOffset() const { return popupOffset_; }
    RVAXCancelButton* axCancelButton() const { return axCancelButton_; }
    RVAXProgressView* axProgressView() const { return axProgressView_; }
    /// The running appearing and disappearing animations (nullptr when none): tests step them by hand.
    QAbstractAnimation* appearingAnimation() const;
    QAbstractAnimation* disappearingAnimation() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void appearingDidEnd();
    void disappearingDidEnd();
    void removeHUD();
    void discardAnimation(QParallelAnimationGroup*& animation);

    std::string title_;
    double progressValue_ = 0;
    bool indeterminate_ = false;
    bool showsCancelButton_ = false;
    std::function<void()> cancellationBlock_;
    QPointer<QWidget> parentView_;
    QPointer<RVActivityHUDWindow> window_; // a child of the parent view's window; deleted with the controller
    QPointer<RVActivityHUDLayer> popupLayer_;
    int64_t appearingAnimationCounter_ = 0;
    bool disappearing_ = false;
    // A dismissal whose animation ended while an appearing one still ran: the HUD goes when that one ends.
    bool removalPending_ = false;
    QPointF popupOffset_;
    RVAXCancelButton* axCancelButton_ = nullptr;
    RVAXProgressView* axProgressView_ = nullptr;
    QParallelAnimationGroup* appearing_ = nullptr;
    QParallelAnimationGroup* disappearAnimation_ = nullptr;
};
