#pragma once
#include "GLContext.h"

#include <QOpenGLContext>
#include <QOpenGLWidget>
#include <QPointer>
#include <memory>

class GLShareGroup;
class QSurface;

/// A Qt OpenGL context seen through the GL layer, so the engine, the document and the texture pools draw into
/// an editor pane exactly as into an offscreen context. Every Qt context of the program shares its objects with
/// Qt's global share context (Qt::AA_ShareOpenGLContexts), so they all sit in one share group.
///
/// The wrapper does not own the Qt context. For a widget, making it current binds the widget's framebuffer (as
/// QOpenGLWidget::makeCurrent does); once the widget or its context is gone the wrapper cannot be made current
/// any more (a guard raises "OpenGL context unavailable").
class VLQtGLContext final : public GLContext {
public:
    /// The context of `widget` (made in initializeGL or later); the widget must have one.
    static std::shared_ptr<VLQtGLContext> forWidget(QOpenGLWidget& widget, const GLPixelFormat& pixelFormat = {});
    /// A context drawing on `surface` (an offscreen surface, say); neither is owned.
    static std::shared_ptr<VLQtGLContext> forContext(QOpenGLContext& context, QSurface& surface,
                                                     const GLPixelFormat& pixelFormat = {});
    /// The share group of every Qt context.
    static const std::shared_ptr<GLShareGroup>& qtShareGroup();

    ~VLQtGLContext() override;

    QOpenGLContext* qtContext() const { return context_; }
    /// Tells the GL layer that Qt made this context current (paintGL): guards inside then need not switch.
    void noteMadeCurrentByQt() { noteCurrent(this); }

protected:
    bool makeCurrentImpl() override;
    void doneCurrentImpl() override;
    bool isCurrentImpl() const override;

private:
    VLQtGLContext(const GLPixelFormat& pixelFormat, QOpenGLContext* context, QSurface* surface,
                  QOpenGLWidget* widget);

    QPointer<QOpenGLContext> context_;
    QSurface* surface_;
    QPointer<QOpenGLWidget> widget_;
};
