#pragma once
#include "CIFilters.h"
#include "YKWorkingPixels.h"

#include <cstddef>
#include <cstdint>
#include <vector>

/// Runs colour functions over stored 8-bit pixels in place, with the results the filter layer gives on the image
/// those pixels make (read in generic RGB, the functions run in turn, rendered back in the same layout and space;
/// within a step), without making that image: each row is decoded into straight working values, worked on and
/// encoded back while it is in the processor's cache, bands of rows on OpenCV's threads, in buffers each thread
/// keeps. A 1920 x 1080 frame in a few milliseconds. The functions are called from several threads at once.
///
/// `layout` must have four channels of 8 bits (alpha first or last, premultiplied or straight); anything else
/// raises NSInvalidArgumentException. A pixel whose alpha ends at 0 or below stores colour 0.
void YKApplyColorFunctions(std::uint8_t* data, std::size_t rowBytes, int width, int height, const YKPixelLayout& layout,
                           const std::vector<CIColorFunction>& functions);
