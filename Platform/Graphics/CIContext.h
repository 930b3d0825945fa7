#pragma once
#include "CGColorSpace.h"
#include "CGGeometry.h"
#include "CIImage.h"
#include "NSBitmapImageRep.h"

#include <memory>

/// The render step of the filter layer: turns a CIImage into stored pixels. Rendering is on the CPU; a context
/// keeps the colour spaces it converts to and may be shared by callers that render many frames.
class CIContext {
public:
    /// outputColorSpace: the space of rendered pixels when a call names none (nullptr: generic RGB).
    explicit CIContext(CGColorSpaceRef outputColorSpace = nullptr);
    static std::shared_ptr<CIContext> context(CGColorSpaceRef outputColorSpace = nullptr) {
        return std::make_shared<CIContext>(std::move(outputColorSpace));
    }

    /// Renders the integral rectangle `bounds` of the image (y-up) into `data`, top row first, rows `rowBytes`
    /// apart, in `format` and `colorSpace` (nullptr: the context's output space). Outside the image pixels are 0.
    void render(const CIImage& image, void* data, size_t rowBytes, const CGRect& bounds, CIFormat format,
                const CGColorSpaceRef& colorSpace) const;

    /// Renders `bounds` into a bitmap of the same pixel size, honouring its layout (alpha first or last,
    /// premultiplied or not, grey or colour, 8, 16 or float samples, its bytesPerRow). Raises
    /// NSInvalidArgumentException when the sizes differ.
    void render(const CIImage& image, NSBitmapImageRep& bitmap, const CGRect& bounds,
                const CGColorSpaceRef& colorSpace = nullptr) const;

    /// A new premultiplied bitmap of `bounds` in `format` (ARGB8: alpha first; RGBAf: float samples).
    std::shared_ptr<NSBitmapImageRep> createCGImage(const CIImage& image, const CGRect& bounds, CIFormat format,
                                                    const CGColorSpaceRef& colorSpace = nullptr) const;

    const CGColorSpaceRef& outputColorSpace() const { return output_; }

private:
    CGColorSpaceRef output_;
};
