#pragma once
#include "CGGeometry.h"

#include <optional>

/// Options of the adapter's processing operations and bridges. An empty field means its default; each field
/// names the operations that read it.
struct PVImageOptions {
    /// Region read from the source (lower-left convention); default the source's bounds. copy, convert.
    std::optional<CGRect> sourceRect;
    /// Region written in the destination (lower-left convention); default the destination's bounds. copy, convert.
    std::optional<CGRect> destinationRect;
    /// Float to 8-bit conversion: do not split the work into tiles (accepted; the conversion here never tiles).
    std::optional<bool> noTiling;
    /// Float to 8-bit conversion: the float value that maps to 0 (default 0) and to 255 (default 1). A reversed
    /// range gives a reversed ramp; equal or non-finite values are refused.
    std::optional<float> minFloat;
    std::optional<float> maxFloat;
    /// Resampling: the transform from source to destination (lower-left convention, pixel corners on integer
    /// coordinates); default the map of the source's extent onto the destination's.
    std::optional<CGAffineTransform> transform;
    /// Resampling: Lanczos instead of bilinear interpolation.
    std::optional<bool> highQualityResampling;
    /// Luma/chroma to RGB: 0 full range, 1 video range.
    std::optional<int> yuvRange;
    /// Luma/chroma to RGB: 0 ITU-R BT.601-4 matrix, 1 ITU-R BT.709-2 matrix.
    std::optional<int> yuvColorspace;
    /// createCGImageWithOptions: asks for an image over the adapter's bytes. Accepted; the bitmap made here always
    /// owns a copy, so nothing has to outlive it.
    std::optional<bool> sharedData;
    /// imageAdapterWithCIImage: one 8-bit grey plane instead of four components.
    std::optional<bool> forceGray;
};
