#pragma once
#include "YKValueBinding.h"

#include <QWidget>

#include <memory>
#include <string>

class YKTime;

/// The interface kit's time ruler: seconds marked along a 16-pixel band at the top, the span of a duration shaded
/// below it and a current-time cursor. A press in the band, and the drag that follows it, pick a time, which is
/// written back through the "currentTime" binding so that the bound object stays the owner of the time. x =
/// seconds x zoom (no margin). A pick is limited to the duration when one is bound, and has no lower limit.
class YKTimeLine : public QWidget {
    Q_OBJECT
public:
    explicit YKTimeLine(QWidget* parent = nullptr);
    ~YKTimeLine() override;

    /// Nothing reads as 0 s.
    const std::shared_ptr<YKTime>& currentTime() const { return currentTime_; }
    void setCurrentTime(std::shared_ptr<YKTime> time);
    const std::shared_ptr<YKTime>& duration() const { return duration_; }
    /// A new duration does not resize the ruler; the width follows at the next `updateSize`.
    void setDuration(std::shared_ptr<YKTime> duration);
    /// Off hides the labels and ticks and ignores presses (the shade and cursor stay).
    bool isRulerEnabled() const { return enabled_; }
    void setRulerEnabled(bool enabled);
    bool drawsBackground() const { return drawsBackground_; }
    void setDrawsBackground(bool draws) { drawsBackground_ = draws; }
    bool drawsSeparator() const { return drawsSeparator_; }
    void setDrawsSeparator(bool draws) { drawsSeparator_ = draws; }
    float zoom() const { return zoom_; }
    /// Stores the zoom (pixels per second) and resizes, also for an unchanged value.
    void setZoom(float zoom);
    float coordinateFromSeconds(float seconds) const { return seconds * zoom_; }
    float secondsFromCoordinate(float x) const { return x / zoom_; }
    /// Width: the larger of the scroll area's visible width and the duration's; height unchanged.
    void updateSize();
    /// 1 while a press that began in the band is held.
    int mouseState() const { return mouseState_; }

    // ---- bindings "currentTime", "duration", "enabled" ----
    void bindCurrentTime(YKValueBinding<std::shared_ptr<YKTime>> binding);
    void bindDuration(YKValueBinding<std::shared_ptr<YKTime>> binding);
    void bindEnabled(YKValueBinding<bool> binding);
    /// Ends the named binding ("currentTime", "duration" or "enabled"); other names do nothing.
    void unbind(const std::string& name);
    bool isBound(const std::string& name) const;

signals:
    void currentTimeChanged();
    void durationChanged();
    void rulerEnabledChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void pick(float x);

    std::shared_ptr<YKTime> currentTime_;
    std::shared_ptr<YKTime> duration_;
    bool enabled_ = true;
    bool drawsBackground_ = true;
    bool drawsSeparator_ = true;
    float zoom_ = 30;
    int mouseState_ = 0;
    YKBoundValue<std::shared_ptr<YKTime>> boundCurrentTime_;
    YKBoundValue<std::shared_ptr<YKTime>> boundDuration_;
    YKBoundValue<bool> boundEnabled_;
};
