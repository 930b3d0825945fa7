#pragma once
#include <QImage>

class NSBitmapImageRep;

/// A copy of an 8-bit, 3- or 4-sample bitmap (alpha first or last, premultiplied or not) as a QImage, for showing,
/// copying and printing rendered frames and movie posters. A null image for any other layout.
QImage YKQImageFromBitmap(const NSBitmapImageRep& bitmap);
/// The same reduced to fit `bounds` (proportional, nearest pixel, never enlarged): a thumbnail that costs only its
/// own pixels, for a preview shown on every frame of an export.
QImage YKQImageFromBitmap(const NSBitmapImageRep& bitmap, QSize bounds);
