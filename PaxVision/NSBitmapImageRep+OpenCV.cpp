/*
 * Wraps a one-channel bitmap in an OpenCV image header that points at the bitmap's own bytes,
 * turning OpenCV exceptions into a false result.
 */
#include "NSBitmapImageRep+OpenCV.h"

#include "NSException.h"

#include <opencv2/core.hpp>
#include <opencv2/core/core_c.h>
#include <opencv2/core/types_c.h>

bool yk_getSharedIplImage(NSBitmapImageRep& rep, _IplImage* header) {
    if (header == nullptr)
        NSException::raise(NSInvalidArgumentException, "res == nil");
    const size_t w = size_t(rep.pixelsWide());
    int depth = 0;
    if (rep.samplesPerPixel() == 1 && rep.bitsPerPixel() == 8 && rep.bytesPerRow() == w)
        depth = IPL_DEPTH_8U;
    else if (rep.samplesPerPixel() == 1 && rep.bitsPerPixel() == 32 && rep.bytesPerRow() == 4 * w)
        depth = IPL_DEPTH_32F;
    else
        NSException::raise(NSInvalidArgumentException, "1");
    try {
        if (cvInitImageHeader(header, cvSize(rep.pixelsWide(), rep.pixelsHigh()), depth, 1, IPL_ORIGIN_TL, 4) ==
            nullptr)
            return false;
        // Setting the data also replaces the row step that the header derived from 4-byte
        // alignment: an 8-bit row of 5 pixels would otherwise count as 8 bytes.
        cvSetData(header, rep.bitmapData(), int(rep.bytesPerRow()));
    } catch (const cv::Exception&) {
        return false;
    }
    return true;
}
