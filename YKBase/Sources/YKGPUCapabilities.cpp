/*
 * Gathers the renderer's extension names and texture limits once and hands the same object to
 * later callers. A static mutex covers the making of that object, while the member mutex covers
 * its extension set. The two sizes are written before the object is shared and not changed here
 * afterwards, so their getters need no lock.
 */
#include "YKGPUCapabilities.h"
#include "EGLOffscreenContext.h"
#include "GLCapabilities.h"
#include "GLContextGuard.h"
#include "NSException.h"
#include "YKDebug.h"
#include <sstream>

std::shared_ptr<YKGPUCapabilities> YKGPUCapabilities::mainScreenCapabilities() {
    static std::mutex mutex;
    static std::shared_ptr<YKGPUCapabilities> shared;
    // Held while the context is made, so two first callers cannot both build an instance.
    std::lock_guard lock(mutex);
    if (shared)
        return shared;
    try {
        auto context = EGLOffscreenContext::create();
        // Must come before the queries, which read the current context. Being declared after the
        // context, it is destroyed first.
        GLContextGuard guard(*context);
        const GLCapabilities capabilities = GLCurrentCapabilities();
        auto made = std::make_shared<YKGPUCapabilities>(GLCurrentExtensionString());
        made->maxTextureSize_ = capabilities.maxTextureSize;
        made->maxRectangleTextureSize_ = capabilities.maxRectangleTextureSize;
        shared = made;
    } catch (const std::exception&) { // NSException from the context, std::bad_alloc and the rest alike
        return nullptr;
    }
    return shared;
}

YKGPUCapabilities::YKGPUCapabilities(const std::string& extensionString) {
    std::istringstream words(extensionString);
    std::string word;
    while (words >> word)
        extensionStrings_.insert(word);
    YKLogVerbose("extensions: {}", extensionString);
}

std::set<std::string> YKGPUCapabilities::extensionStrings() const {
    std::lock_guard lock(mutex_);
    return extensionStrings_;
}

void YKGPUCapabilities::setExtensionStrings(std::set<std::string> extensions) {
    std::lock_guard lock(mutex_);
    extensionStrings_ = std::move(extensions);
}

bool YKGPUCapabilities::hasFloatTextures() const {
    std::lock_guard lock(mutex_);
    return extensionStrings_.count("GL_ARB_texture_float") != 0;
}
