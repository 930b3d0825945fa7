#pragma once
#include <memory>
#include <mutex>
#include <set>
#include <string>

/// The OpenGL extensions (and largest texture side) of the machine's renderer.
class YKGPUCapabilities {
public:
    /// The shared instance, made on first request from a short-lived offscreen context (the caller's current
    /// context is restored) and kept for the life of the process. nullptr when no context can be made; a later
    /// call tries again.
    static std::shared_ptr<YKGPUCapabilities> mainScreenCapabilities();

    /// Splits a blank-separated extension list; empty names from doubled blanks are dropped.
    explicit YKGPUCapabilities(const std::string& extensionString);

    std::set<std::string> extensionStrings() const;
    void setExtensionStrings(std::set<std::string> extensions);
    /// Whether "GL_ARB_texture_float" is among the extensions.
    bool hasFloatTextures() const;

    /// Largest texture side of the renderer; 0 when the object was made from a string alone.
    int maxTextureSize() const { return maxTextureSize_; }
    int maxRectangleTextureSize() const { return maxRectangleTextureSize_; }

private:
    mutable std::mutex mutex_; // the extension set may be replaced while another thread reads it
    std::set<std::string> extensionStrings_;
    int maxTextureSize_ = 0;
    int maxRectangleTextureSize_ = 0;
};
