#pragma once
#include "CIImage.h"

/// A count × 1 image at (0, 0) whose pixel i holds, per component, the fraction of the pixels of `extent` whose
/// value of that component falls into bin i of count equal bins over 0…1 (values outside go to the end bins),
/// times `scale`. Values are the premultiplied working-space components. An empty area gives zeros; count is at
/// least 1 and at most 65536.
CIImageRef CIAreaHistogram(const CIImageRef& image, const CGRect& extent, int count = 64, double scale = 1);
