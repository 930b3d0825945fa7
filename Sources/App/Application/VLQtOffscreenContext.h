#pragma once
#include <memory>

class GLContext;
struct GLPixelFormat;

/// A Qt OpenGL context of its own that draws offscreen (into framebuffer objects; its surface is a
/// QOffscreenSurface), in the share group of every Qt context of the program, so that it shares textures with the
/// editor panes. The document window makes the document's hardware context and the image filter's context this
/// way. Raises NSException "OpenGL context unavailable" when Qt has no global share context or cannot make one.
/// Main thread only.
std::shared_ptr<GLContext> VLMakeQtOffscreenContext(const GLPixelFormat& pixelFormat);
