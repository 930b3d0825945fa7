#pragma once
#include <QColor>
#include <QRectF>
#include <QWidget>

#include <vector>

class QTimer;
class QVariantAnimation;

/// An indeterminate activity spinner: a ring of rounded fins around the widget's centre; on every step of a
/// 0.05 s timer the next fin lights up fully and then fades over 0.7 s, so the light goes round the ring.
/// Stopped after creation (every fin at the fade-down opacity 0, nothing visible). Used on the GUI thread only.
class RVSpinningProgressIndicatorLayer : public QWidget {
    Q_OBJECT
public:
    explicit RVSpinningProgressIndicatorLayer(QWidget* parent = nullptr);
    ~RVSpinningProgressIndicatorLayer() override;

    static constexpr int stepIntervalMs = 50;
    static constexpr int fadeDurationMs = 700;

    /// Shows the widget and starts stepping; the first step, at the next turn of the event loop, lights fin 0
    /// (straight up). A second start replaces the timer, so only one ever runs.
    void startProgressAnimation();
    /// Stops stepping; the widget stays shown and the lit fins finish their fades.
    void stopProgressAnimation();
    void toggleProgressAnimation();
    bool isRunning() const { return running_; }

    QColor color() const { return foreColor_; }
    /// Recolours every fin at once (no animation), also while running.
    void setColor(const QColor& color);

    /// One step: the next fin lights up at once and starts its fade down.
    void advancePosition();
    /// The fin lit last (numFins - 1 before the first step).
    size_t position() const { return position_; }
    size_t numFins() const { return fins_.size(); }
    /// The opacity fin `index` is drawn with now (its fade's current value while it fades).
    double finOpacity(size_t index) const;
    /// The running fade of a fin, or nullptr: lets tests step it by hand.
    QVariantAnimation* finFadeAnimation(size_t index) const { return fins_.at(index).fade; }
    /// The step timer while running, else nullptr.
    QTimer* animationTimer() const { return animationTimer_; }

    /// The fin's rectangle for the current size, m the smaller side: 0.095 m wide, 0.3 m high.
    QRectF finBoundsForCurrentBounds() const;
    /// The fin's rotation centre in unit coordinates of the fin, y up from its base: (0.5, -0.63), below the base.
    QPointF finAnchorPointForCurrentBounds() const;
    /// Fin `index`'s rectangle in widget coordinates before its rotation about the centre (fin 0 points up; fin i
    /// is turned i x 360 / numFins degrees clockwise).
    QRectF unrotatedFinRect() const;

    /// Draws the fins into `painter` around the centre of `bounds`; the widget paints itself with it, and a panel
    /// that holds the spinner may use it too.
    void drawFins(QPainter& painter, const QRectF& bounds) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Fin {
        double opacity = 0.0;
        QVariantAnimation* fade = nullptr; // owned by this widget while it runs
    };

    void createFinLayers();
    void removeFinLayers();
    void setFinOpacity(size_t index, double opacity, bool animated);
    void setupAnimTimer();
    void disposeAnimTimer();

    bool running_ = false;
    QTimer* animationTimer_ = nullptr;
    size_t position_ = 0;
    QColor foreColor_ = Qt::black;
    double fadeDownOpacity_ = 0.0;
    size_t numFinsWanted_ = 12;
    std::vector<Fin> fins_;
};
