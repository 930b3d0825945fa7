/*
 * Draws one shared frame image across the whole widget, sized to its current rectangle; the image
 * is made on first use.
 */
#include "VLBackgroundView.h"

#include "VLImages.h"
#include "YKImageBackground.h"

#include <QPainter>

const YKImageBackground& VLBackgroundView::sharedBackground() {
    static const YKImageBackground background(VLImageNamed("bgn2"), {4, 5, 4, 5}, false);
    return background;
}

void VLBackgroundView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    sharedBackground().drawInRect(painter, QRectF(rect()));
}
