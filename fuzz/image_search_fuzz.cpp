// Arbitrary pictures handed to the searches that look for structure in a photograph: the checkerboard finder of
// the camera calibrator and both page-corner detectors. Whatever the pixels, a search finds something or nothing
// and ends normally.
// Input: width and height (one byte each, 1 to 256 px), the board's inner-corner counts (one byte each), a byte
// whose top bit asks for the page detectors too (they work at a fixed size of up to 800 x 600, so an input that
// reaches them costs far more) and whose low bits give their precision, then grey pixels row by row (repeated
// when the input is shorter).
#include "NSBitmapImageRep.h"
#include "NSException.h"
#include "PVCameraCalibrator.h"
#include "PVImageAdapter.h"
#include "PVPageDetector.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t header = 5;
    if (size <= header)
        return 0;
    const int width = data[0] + 1, height = data[1] + 1;
    const int cornersX = 2 + data[2] % 12, cornersY = 2 + data[3] % 12;
    const bool searchPages = (data[4] & 0x80) != 0;
    const int precision = (data[4] & 0x7f) % 3;
    const uint8_t* pixels = data + header;
    const size_t pixelCount = size - header;

    NSBitmapImageRep grey(width, height, 8, 1, false, false, NSDeviceWhiteColorSpace, 0, size_t(width));
    auto rgba = std::make_shared<cv::Mat>(height, width, CV_8UC4);
    size_t next = 0;
    for (int y = 0; y < height; ++y) {
        uint8_t* row = grey.rowAt(y);
        for (int x = 0; x < width; ++x, next = (next + 1) % pixelCount) {
            row[x] = pixels[next];
            rgba->at<cv::Vec4b>(y, x) = cv::Vec4b(pixels[next], pixels[next], pixels[next], 255);
        }
    }

    try {
        PVCameraCalibrator calibrator(30.0, cornersX, cornersY);
        std::string message;
        if (auto grid = calibrator.detectCornerGridInImage(grey, &message))
            calibrator.addCornerGrid(*grid);
    } catch (const NSException&) {
    }

    if (!searchPages)
        return 0;
    auto adapter = PVImageAdapter::imageAdapterWithData(rgba->data, rgba, uint64_t(width), uint64_t(height),
                                                        uint64_t(rgba->step), 8, 4, kPVImageFormat_32RGBA);
    for (int type : {0, 1}) {
        try {
            PVPageCorner corners[4];
            PVPageDetector::detectPageCorners(corners, type, precision, adapter);
        } catch (const NSException&) {
        }
    }
    return 0;
}
