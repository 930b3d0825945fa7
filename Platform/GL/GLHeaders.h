#pragma once
// The one way the engine includes OpenGL: the plain libOpenGL entry points, extensions included, dispatched to
// whichever context is current on the calling thread (so every call must run inside a GLContextGuard).
#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/gl.h>
#include <GL/glext.h>
