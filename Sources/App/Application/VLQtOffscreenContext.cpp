#include "VLQtOffscreenContext.h"

#include "NSException.h"
#include "VLQtGLContext.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QSurfaceFormat>

namespace {

constexpr const char* ContextUnavailable = "OpenGL context unavailable";

// The Qt objects live as long as anybody holds the context; the wrapper goes first.
struct QtOffscreenContext {
    std::unique_ptr<QOpenGLContext> context;
    std::unique_ptr<QOffscreenSurface> surface;
    std::shared_ptr<VLQtGLContext> wrapper;
};

} // namespace

std::shared_ptr<GLContext> VLMakeQtOffscreenContext(const GLPixelFormat& pixelFormat) {
    QOpenGLContext* share = QOpenGLContext::globalShareContext();
    if (!share)
        NSException::raise(ContextUnavailable, "the application shares no OpenGL context");
    auto made = std::make_shared<QtOffscreenContext>();
    // The program's default format (a compatibility context), with the alpha the pixel format asks for.
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setAlphaBufferSize(pixelFormat.alphaSize);
    made->context = std::make_unique<QOpenGLContext>();
    made->context->setFormat(format);
    made->context->setShareContext(share);
    if (!made->context->create())
        NSException::raise(ContextUnavailable, "Qt could not make an OpenGL context");
    made->surface = std::make_unique<QOffscreenSurface>();
    made->surface->setFormat(made->context->format());
    made->surface->create();
    if (!made->surface->isValid())
        NSException::raise(ContextUnavailable, "Qt could not make an offscreen surface");
    made->wrapper = VLQtGLContext::forContext(*made->context, *made->surface, pixelFormat);
    return std::shared_ptr<GLContext>(made, made->wrapper.get());
}
