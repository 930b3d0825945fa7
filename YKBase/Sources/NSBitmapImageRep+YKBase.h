#pragma once
#include "CGGeometry.h"
#include "NSBitmapImageRep.h"
#include <memory>

class GLContext;

/// Read-back layouts: format 0 stores the bytes R, G, B, A (bitmap format 0), format 1 stores A, R, G, B
/// (alpha first). Both are premultiplied.
enum : int { YKReadBackFormatRGBA = 0, YKReadBackFormatARGB = 1 };

/// A bitmap of what `context` has drawn: the viewport's width and height (its origin is ignored, the read starts at
/// pixel (0, 0)) read from the bound framebuffer's colour attachment, 8 bits a sample, rows of exactly 4 × width
/// bytes, colour premultiplied by alpha. Rows are bottom-up as OpenGL keeps them, top-down with `flip`. The
/// context need not be current; the caller's current context is restored.
///
/// nullptr for a null context or an empty viewport. Raises "Bitmap format not supported" for a format other than 0
/// and 1, and "OpenGL read-back failed" when the context has no complete framebuffer bound.
std::shared_ptr<NSBitmapImageRep> yk_bitmapImageRepWithOpenGLContext(GLContext* context, bool flip = false,
                                                                     int format = YKReadBackFormatRGBA);

/// (pixelsWide, pixelsHigh).
CGSize yk_pixelsSize(const NSBitmapImageRep& rep);
/// The rectangle (0, 0, pixelsWide, pixelsHigh).
CGRect yk_pixelsExtent(const NSBitmapImageRep& rep);

/// YKImageTool::repFromRep(rep, maxSize): an alpha-first copy whose longer side is at most maxSize.
std::shared_ptr<NSBitmapImageRep> yk_bitmapImageRepWithMaxSize(const std::shared_ptr<NSBitmapImageRep>& rep,
                                                               unsigned maxSize);
/// YKImageTool::bwRepFromRep(rep): the 8-bit grey copy.
std::shared_ptr<NSBitmapImageRep> yk_grayBitmapImageRep(const NSBitmapImageRep& rep);
