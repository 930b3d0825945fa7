/*
 * Wraps an 8-bit grey bitmap as an OpenCV matrix without copying pixels, once its layout is found
 * to fit.
 */
#include "NSBitmapImageRep+OpenCV.h"

bool yk_getSharedCvMat(NSBitmapImageRep& rep, cv::Mat* mat) {
    if (!mat || rep.samplesPerPixel() != 1 || rep.bitsPerPixel() != 8 || rep.pixelsWide() < 1 ||
        rep.pixelsHigh() < 1 || rep.bytesPerRow() != static_cast<size_t>(rep.pixelsWide()))
        return false;
    *mat = cv::Mat(rep.pixelsHigh(), rep.pixelsWide(), CV_8UC1, rep.bitmapData(), rep.bytesPerRow());
    return true;
}
