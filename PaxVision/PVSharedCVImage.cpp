/*
 * Wraps the adapter's shared header as a matrix over the same bytes, so the matrix must not
 * outlive them.
 */
#include "PVSharedCVImage.h"

#include <opencv2/core/core_c.h>
#include <opencv2/core/types_c.h>

std::optional<cv::Mat> PVSharedCVImage(const PVImageAdapter& adapter) {
    IplImage header;
    if (!adapter.getSharedIplImage(&header))
        return std::nullopt;
    try {
        return cv::cvarrToMat(&header);
    } catch (const cv::Exception&) {
        return std::nullopt;
    }
}
