/*
 * Copies a bitmap's pixels into a four-byte RGBA image, bringing the samples into one order and
 * picking the nearest source pixel when the result is smaller. The one-argument form passes the
 * bitmap's own size as bounds, so nothing is reduced.
 */
#include "YKBitmapQImage.h"

#include "NSBitmapImageRep.h"

QImage YKQImageFromBitmap(const NSBitmapImageRep& bitmap) {
    return YKQImageFromBitmap(bitmap, QSize(bitmap.pixelsWide(), bitmap.pixelsHigh()));
}

QImage YKQImageFromBitmap(const NSBitmapImageRep& bitmap, QSize bounds) {
    const int samples = bitmap.samplesPerPixel();
    if (bitmap.bitsPerSample() != 8 || bitmap.isFloat() || (samples != 3 && samples != 4) ||
        bitmap.bitsPerPixel() != 8 * samples || bitmap.pixelsWide() <= 0 || bitmap.pixelsHigh() <= 0)
        return {};
    const bool alpha = bitmap.hasAlpha() && samples == 4;
    const bool alphaFirst = alpha && bitmap.isAlphaFirst();
    QSize size(bitmap.pixelsWide(), bitmap.pixelsHigh());
    // A 1920 x 1080 bitmap in 160 x 160 bounds becomes 160 x 90; expandedTo keeps a very narrow
    // one at least a pixel wide.
    if (size.width() > bounds.width() || size.height() > bounds.height())
        size = size.scaled(bounds, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    if (size.isEmpty() || bounds.isEmpty())
        return {};
    QImage image(size,
                 alpha && bitmap.isPremultiplied() ? QImage::Format_RGBA8888_Premultiplied : QImage::Format_RGBA8888);
    if (image.isNull())
        return {};
    for (int y = 0; y < size.height(); ++y) {
        // Multiplied in 64 bits to avoid overflow: going from 1080 rows to 90, row 5 reads source
        // row 60.
        const uint8_t* row = bitmap.rowAt(int(int64_t(y) * bitmap.pixelsHigh() / size.height()));
        uchar* out = image.scanLine(y);
        for (int x = 0; x < size.width(); ++x, out += 4) {
            const uint8_t* in = row + size_t(int64_t(x) * bitmap.pixelsWide() / size.width()) * size_t(samples);
            const uint8_t* colour = alphaFirst ? in + 1 : in;
            out[0] = colour[0];
            out[1] = colour[1];
            out[2] = colour[2];
            out[3] = !alpha ? 255 : alphaFirst ? in[0] : in[3];
        }
    }
    return image;
}
