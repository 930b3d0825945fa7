#pragma once
#include <QScrollArea>

/// A scroll area for a tall panel of controls: it scrolls up and down only, and is never narrower than the panel
/// needs. Its minimum width is its widget's minimum width plus its frame and a vertical scroll bar, so a layout or
/// split view that honours minimum sizes never squeezes the panel's texts, whether the scroll bar shows or not.
/// The minimum follows the panel: when the panel asks for a new layout (`updateGeometry`), and when the area is
/// shown (the panel's fonts and style are settled by then).
class YKPanelScrollArea : public QScrollArea {
    Q_OBJECT
public:
    explicit YKPanelScrollArea(QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;

protected:
    bool viewportEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
};
