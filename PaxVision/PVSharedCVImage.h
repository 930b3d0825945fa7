#pragma once
#include "PVImageAdapter.h"

#include <optional>
#include <opencv2/core.hpp>

/// The adapter's bytes as an OpenCV matrix without copying, through the adapter's shared image header: nullopt
/// when OpenCV refuses the header; layouts that cannot be shared at all raise the bridge's own exception.
std::optional<cv::Mat> PVSharedCVImage(const PVImageAdapter& adapter);
