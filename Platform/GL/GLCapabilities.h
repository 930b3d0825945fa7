#pragma once
#include <set>
#include <string>

/// What the current context's renderer can do.
struct GLCapabilities {
    int maxTextureSize = 0;
    int maxRectangleTextureSize = 0;
    int maxRenderbufferSize = 0;
    std::string vendor;
    std::string renderer;
    std::string version;
    std::set<std::string> extensions;
};

/// Queries the current context. Call inside a GLContextGuard.
GLCapabilities GLCurrentCapabilities();

/// The extension names of the current context as one blank-separated string, the form the driver once gave.
std::string GLCurrentExtensionString();
