#pragma once
#include "CGGeometry.h"
#include "NSBitmapImageRep.h"
#include "NSImage.h"

#include <memory>

/// The size queries of the NSImage extensions: what the picture path (YKImageTool, then the drawing) asks of an
/// image before converting it. They call nothing above them.

/// The representation with the most pixels (width × height); the first one wins a tie; nullptr when none.
std::shared_ptr<NSBitmapImageRep> yk_biggestRepresentation(const NSImage& image);
/// Whether the image has a bitmap representation (every representation here is a bitmap).
bool yk_isBitmap(const NSImage& image);
int yk_pixelsWide(const NSImage& image);
int yk_pixelsHigh(const NSImage& image);
/// Pixel size of the biggest representation; zero without one.
CGSize yk_pixelsSize(const NSImage& image);
