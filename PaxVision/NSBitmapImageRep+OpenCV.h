#pragma once
#include "NSBitmapImageRep.h"

struct _IplImage;

/// Fills a caller's header to show a one-sample bitmap's bytes (no copy; the caller keeps the bitmap alive):
/// 8 bits per pixel with rows of exactly width bytes as 8-bit, 32 bits with rows of 4 × width bytes as float.
/// Other bitmaps raise NSInvalidArgumentException "1"; a null header "res == nil".
bool yk_getSharedIplImage(NSBitmapImageRep& rep, _IplImage* header);
