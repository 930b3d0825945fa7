#pragma once
#include "CGColorSpace.h"
#include "CIImage.h"

class GLContext;

/// What `context` has drawn, as a filter-layer image: the viewport's width and height from pixel (0, 0) of the
/// bound framebuffer's colour attachment, premultiplied, in `colorSpace` (nullptr: generic RGB), with the
/// picture's top row on top. The context need not be current; the caller's current context is restored.
/// nullptr for a null context. Raises "Invalid GL context (size = 0)" for an empty viewport and
/// "OpenGL read-back failed" when nothing complete is bound to read.
CIImageRef yk_imageFromGLContext(GLContext* context, const CGColorSpaceRef& colorSpace);
