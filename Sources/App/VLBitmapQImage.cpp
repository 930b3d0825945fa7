/*
 * Converts a bitmap to a QImage pixel by pixel, bringing the accepted layouts to red, green, blue,
 * alpha byte order.
 */
#include "VLBitmapQImage.h"

#include "NSBitmapImageRep.h"

QImage VLQImageFromBitmap(const NSBitmapImageRep& bitmap) {
    const int samples = bitmap.samplesPerPixel();
    // The bits per pixel must equal 8 times the samples, 24 or 32, because the loop steps through
    // a row by `samples` bytes.
    if (bitmap.bitsPerSample() != 8 || bitmap.isFloat() || (samples != 3 && samples != 4) ||
        bitmap.bitsPerPixel() != 8 * samples || bitmap.pixelsWide() <= 0 || bitmap.pixelsHigh() <= 0)
        return {};
    const bool alpha = bitmap.hasAlpha() && samples == 4;
    const bool alphaFirst = alpha && bitmap.isAlphaFirst();
    QImage image(bitmap.pixelsWide(), bitmap.pixelsHigh(),
                 alpha && bitmap.isPremultiplied() ? QImage::Format_RGBA8888_Premultiplied : QImage::Format_RGBA8888);
    // QImage is null when its memory cannot be allocated.
    if (image.isNull())
        return {};
    for (int y = 0; y < bitmap.pixelsHigh(); ++y) {
        const uint8_t* in = bitmap.rowAt(y);
        uchar* out = image.scanLine(y);
        for (int x = 0; x < bitmap.pixelsWide(); ++x, in += samples, out += 4) {
            const uint8_t* colour = alphaFirst ? in + 1 : in;
            out[0] = colour[0];
            out[1] = colour[1];
            out[2] = colour[2];
            // Without alpha the pixel is opaque, even if a fourth sample is present.
            out[3] = !alpha ? 255 : alphaFirst ? in[0] : in[3];
        }
    }
    return image;
}
