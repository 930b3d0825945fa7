#pragma once
#include "NSBitmapImageRep.h"

#include <opencv2/core/mat.hpp>

/// Lets OpenCV read (and write) an 8-bit grey bitmap in place: fills `mat` with a header over the bitmap's own
/// pixel buffer (width x height, CV_8UC1, rows `bytesPerRow` apart). Answers false and leaves `mat` untouched
/// when `mat` is null, the bitmap does not have exactly one sample and 8 bits a pixel, or its rows are padded
/// (bytes per row other than the width). The header shares the bitmap's memory: it is valid only while the
/// bitmap lives and its buffer is not reallocated.
bool yk_getSharedCvMat(NSBitmapImageRep& rep, cv::Mat* mat);
