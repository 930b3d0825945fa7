#pragma once
#include <QWidget>

class YKImageBackground;

/// The framed panel behind the document window's boxes: the artwork "bgn2" cut {4, 5, 4, 5}, its centre left
/// out so that what lies behind shows through. One background serves every view.
class VLBackgroundView : public QWidget {
    Q_OBJECT
public:
    explicit VLBackgroundView(QWidget* parent = nullptr) : QWidget(parent) {}
    static const YKImageBackground& sharedBackground();

protected:
    void paintEvent(QPaintEvent* event) override;
};
