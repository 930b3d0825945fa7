/*
 * Asks whichever context is current on the calling thread for its size limits, identifying strings
 * and extension names, keeping nothing between calls.
 */
#include "GLCapabilities.h"
#include "GLHeaders.h"

namespace {
// Constructing a std::string from null is undefined, so a failed query yields an empty string.
std::string text(GLenum name) {
    const GLubyte* value = glGetString(name);
    return value ? reinterpret_cast<const char*>(value) : "";
}
} // namespace

std::string GLCurrentExtensionString() {
    // Stays 0 if the query fails, which skips the loop and returns an empty string.
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    std::string joined;
    for (GLint i = 0; i < count; ++i) {
        const GLubyte* name = glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i));
        if (!name)
            continue;
        if (!joined.empty())
            joined += ' ';
        joined += reinterpret_cast<const char*>(name);
    }
    return joined;
}

GLCapabilities GLCurrentCapabilities() {
    GLCapabilities capabilities;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &capabilities.maxTextureSize);
    glGetIntegerv(GL_MAX_RECTANGLE_TEXTURE_SIZE, &capabilities.maxRectangleTextureSize);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &capabilities.maxRenderbufferSize);
    capabilities.vendor = text(GL_VENDOR);
    capabilities.renderer = text(GL_RENDERER);
    capabilities.version = text(GL_VERSION);
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    // The set sorts the names and drops duplicates, whereas the joined string keeps the driver's
    // order.
    for (GLint i = 0; i < count; ++i)
        if (const GLubyte* name = glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)))
            capabilities.extensions.insert(reinterpret_cast<const char*>(name));
    return capabilities;
}
