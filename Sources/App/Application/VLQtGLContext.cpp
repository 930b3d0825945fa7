/*
 * Lets the GL layer drive a context that Qt owns. Both factories feed one constructor with either
 * a widget or a surface, and the overrides take the widget's route when there is one. The context
 * is a guarded pointer that turns null when Qt destroys it, so each override tests it first.
 */
#include "VLQtGLContext.h"
#include "GLShareGroup.h"
#include "NSException.h"

#include <QOpenGLContext>
#include <QOpenGLWidget>
#include <QSurface>

const std::shared_ptr<GLShareGroup>& VLQtGLContext::qtShareGroup() {
    static const std::shared_ptr<GLShareGroup> group = std::make_shared<GLShareGroup>();
    return group;
}

std::shared_ptr<VLQtGLContext> VLQtGLContext::forWidget(QOpenGLWidget& widget, const GLPixelFormat& pixelFormat) {
    if (!widget.context())
        NSException::raise(NSInvalidArgumentException, "the OpenGL widget has no context yet");
    return std::shared_ptr<VLQtGLContext>(new VLQtGLContext(pixelFormat, widget.context(), nullptr, &widget));
}

std::shared_ptr<VLQtGLContext> VLQtGLContext::forContext(QOpenGLContext& context, QSurface& surface,
                                                         const GLPixelFormat& pixelFormat) {
    return std::shared_ptr<VLQtGLContext>(new VLQtGLContext(pixelFormat, &context, &surface, nullptr));
}

VLQtGLContext::VLQtGLContext(const GLPixelFormat& pixelFormat, QOpenGLContext* context, QSurface* surface,
                             QOpenGLWidget* widget)
    : GLContext(pixelFormat, qtShareGroup()), context_(context), surface_(surface), widget_(widget) {}

VLQtGLContext::~VLQtGLContext() {
    // Qt may already have destroyed the context (its widget went first): then there is nothing to release.
    if (context_)
        releaseIfCurrent();
}

bool VLQtGLContext::makeCurrentImpl() {
    if (!context_)
        return false;
    if (widget_) {
        // A widget can be given a new context, for instance when it moves to another window; this
        // wrapper stays tied to the old one.
        if (widget_->context() != context_)
            return false;
        widget_->makeCurrent();
        // QOpenGLWidget::makeCurrent() returns nothing, so success is read from Qt's current
        // context.
        return QOpenGLContext::currentContext() == context_;
    }
    return context_->makeCurrent(surface_);
}

void VLQtGLContext::doneCurrentImpl() {
    // Qt's release acts on whichever context is current, so another one must be left alone.
    if (!context_ || QOpenGLContext::currentContext() != context_)
        return;
    if (widget_)
        widget_->doneCurrent();
    else
        context_->doneCurrent();
}

bool VLQtGLContext::isCurrentImpl() const { return context_ && QOpenGLContext::currentContext() == context_; }
