#pragma once
#include "YKTimeValue.h"

#include <memory>

class PMTexture;

/// An operation that sets a texture's time when it runs.
class VLUpdateTexturesOperation {
public:
    VLUpdateTexturesOperation(std::shared_ptr<PMTexture> texture, _YKTimeValue tv)
        : texture_(std::move(texture)), tv_(tv) {}
    /// Sends the texture the stored time (nothing without a texture).
    void main();

private:
    std::shared_ptr<PMTexture> texture_;
    _YKTimeValue tv_;
};
