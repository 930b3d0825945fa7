#pragma once
#include <QLabel>

/// A text field whose single line of text sits in the vertical middle of its frame, whatever the frame's
/// height.
class YKCenteredTextField : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

    /// The frame the text is drawn in: the same x and width as `frame`, the text's natural height, centred.
    static QRectF centeredTextFrame(const QRectF& frame, double naturalHeight);
    /// The natural height of the text in the field's font.
    double naturalHeight() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};
