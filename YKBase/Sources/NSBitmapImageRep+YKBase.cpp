#include "NSBitmapImageRep+YKBase.h"
#include "GLContext.h"
#include "GLContextGuard.h"
#include "GLReadBack.h"
#include "NSException.h"
#include "YKImageTool.h"

std::shared_ptr<NSBitmapImageRep> yk_bitmapImageRepWithOpenGLContext(GLContext* context, bool flip, int format) {
    if (!context)
        return nullptr;
    if (format != YKReadBackFormatRGBA && format != YKReadBackFormatARGB)
        NSException::raise("Bitmap format not supported");
    GLContextGuard guard(*context);
    const GLViewportSize size = GLCurrentViewportSize();
    if (size.width <= 0 || size.height <= 0)
        return nullptr;
    auto rep = std::make_shared<NSBitmapImageRep>(size.width, size.height, 8, 4, true, false,
                                                  NSCalibratedRGBColorSpace,
                                                  format == YKReadBackFormatARGB ? NSAlphaFirstBitmapFormat : 0u,
                                                  4 * static_cast<std::size_t>(size.width), 32);
    if (!rep->bitmapData())
        NSException::raise("Bitmap data not allocated");
    GLReadPixelsPremultiplied(format, size.width, size.height, flip, rep->bitmapData());
    return rep;
}

CGSize yk_pixelsSize(const NSBitmapImageRep& rep) { return CGSizeMake(rep.pixelsWide(), rep.pixelsHigh()); }

CGRect yk_pixelsExtent(const NSBitmapImageRep& rep) { return CGRectMake(0, 0, rep.pixelsWide(), rep.pixelsHigh()); }

std::shared_ptr<NSBitmapImageRep> yk_bitmapImageRepWithMaxSize(const std::shared_ptr<NSBitmapImageRep>& rep,
                                                               unsigned maxSize) {
    return YKImageTool::repFromRep(rep, maxSize);
}

std::shared_ptr<NSBitmapImageRep> yk_grayBitmapImageRep(const NSBitmapImageRep& rep) {
    return YKImageTool::bwRepFromRep(rep);
}
