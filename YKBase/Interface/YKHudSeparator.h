#pragma once
#include <QWidget>

/// A separator line for dark panels: a dark line with a faint light line under it, across the whole width at
/// the vertical middle. Not opaque.
class YKHudSeparator : public QWidget {
    Q_OBJECT
public:
    explicit YKHudSeparator(QWidget* parent = nullptr);

    /// The rows (Qt coordinates) of the dark and the light line for the current height.
    int darkLineRow() const;
    int lightLineRow() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};
