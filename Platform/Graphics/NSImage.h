#pragma once
#include "CGGeometry.h"
#include "NSBitmapImageRep.h"

#include <filesystem>
#include <memory>
#include <vector>

/// A picture made of one or more bitmap representations of the same content at different resolutions, and a
/// size in points. A representation is drawn into the rectangle (0, 0, size), whatever its own pixel size.
class NSImage {
public:
    NSImage() = default;
    explicit NSImage(CGSize size) : size_(size) {}

    /// The picture of a file (any format the picture reader knows, orientation applied), sized in pixels;
    /// nullptr when the file cannot be read as a picture.
    static std::shared_ptr<NSImage> imageWithContentsOfFile(const std::filesystem::path& path);
    /// An image of the bitmap's pixel size holding that bitmap.
    static std::shared_ptr<NSImage> imageWithBitmap(std::shared_ptr<NSBitmapImageRep> rep);

    CGSize size() const { return size_; }
    void setSize(CGSize size) { size_ = size; }

    const std::vector<std::shared_ptr<NSBitmapImageRep>>& representations() const { return reps_; }
    void addRepresentation(std::shared_ptr<NSBitmapImageRep> rep);

private:
    CGSize size_;
    std::vector<std::shared_ptr<NSBitmapImageRep>> reps_;
};

using NSImageRef = std::shared_ptr<NSImage>;
