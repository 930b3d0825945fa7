#pragma once
#include <cstddef>
#include <memory>

/// The description of a drawing destination in memory: where its pixels are and how they are laid out (rows top
/// row first, `bytesPerRow` apart). `owner`, when set, keeps the pixels alive for whoever holds the record.
struct CGBitmapContext {
    void* data = nullptr;
    size_t width = 0;
    size_t height = 0;
    size_t bytesPerRow = 0;
    size_t bitsPerComponent = 0;
    size_t bitsPerPixel = 0;
    std::shared_ptr<void> owner;
};
