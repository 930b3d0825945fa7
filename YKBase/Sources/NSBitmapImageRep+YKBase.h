#pragma once
#include "CGGeometry.h"
#include "CIImage.h"
#include "NSBitmapImageRep.h"
#include <memory>

class CVPixelBuffer;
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

/// A filter-layer image of the bitmap's premultiplied A R G B bytes in generic RGB, over (0, 0) and the bitmap's
/// point size (its integer parts, never more than its pixels). The filter layer decodes every picture into its own
/// working pixels, so `copy` changes nothing: the image never shares the bitmap's bytes. Raises
/// "Bad NSBitmapImageRep format, cannot init  CIImage" for bitmaps that are not 32 bits a pixel with rows of a
/// multiple of 16 bytes.
CIImageRef yk_getCIImageByCopying(const NSBitmapImageRep& rep, bool copy);

/// The 8-bit grey bitmap (30 R + 59 G + 11 B) / 100 of a pixel buffer read as 32-bit A R G B. Other chunky formats
/// are logged ("PixelBuffer format not supported") and read as if they were; planar ones give nullptr.
std::shared_ptr<NSBitmapImageRep> yk_luminanceFromPixelBuffer(CVPixelBuffer& buffer);
