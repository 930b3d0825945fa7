#pragma once
#include <QImage>

class NSBitmapImageRep;

/// A copy of an 8-bit, 3- or 4-sample bitmap (alpha first or last, premultiplied or not) as a QImage, for showing,
/// copying and printing rendered frames. A null image for any other layout.
QImage VLQImageFromBitmap(const NSBitmapImageRep& bitmap);
