#pragma once
#include "CIFilter.h"
#include "PMLandmark.h"

#include <array>

/// A filter that warps a picture by up to 32 landmark pairs in one pass, without a mesh: the displacement at
/// each output pixel is the inverse-distance-weighted mean of the pairs' displacements, so it equals a pair's
/// displacement at that pair's destination and never exceeds the largest one. Pairs beyond 32 are ignored.
class PMImageWarper : public CIFilter {
public:
    /// Slots for landmark pairs in the displacement buffer.
    static constexpr int PMImageWarperSlots = 32;

    PMImageWarper();

    /// Only the size is used: it scales the landmarks' fractions to pixels.
    CGRect imageExtent() const { return imageExtent_; }
    void setImageExtent(CGRect extent) { imageExtent_ = extent; }
    const PMLandmarkList& srcLandmarks() const { return srcLandmarks_; }
    void setSrcLandmarks(PMLandmarkList landmarks) { srcLandmarks_ = std::move(landmarks); }
    const PMLandmarkList& dstLandmarks() const { return dstLandmarks_; }
    void setDstLandmarks(PMLandmarkList landmarks) { dstLandmarks_ = std::move(landmarks); }

    /// Refills the buffer: floats 4k...4k+3 hold destination k (x, y, 0, 1) in pixels, floats 128+4k... the
    /// displacement source - destination; slots without a pair hold (-1, -1, 0, 1). Pairs are taken only while
    /// both lists have one.
    void updateDisplacementData() const;
    const std::array<float, 512>& displacementData() const { return displacementData_; }
    /// The largest absolute displacement component of the pairs in the buffer, in pixels.
    float maxDisplacement() const { return maxDisplacement_; }
    /// Pairs in use after the last update.
    int pairCount() const { return pairCount_; }
    /// The input area a destination rectangle needs: for sampler 0 the rectangle grown by maxDisplacement(),
    /// for the others (the pair vectors) (0, 0, 32, 2).
    CGRect regionOf(int sampler, CGRect destRect) const;
    /// 16 when at most 16 source landmarks are given, else 32: the pair vectors the kernel receives.
    int kernelSize() const { return srcLandmarks_.size() > 16 ? 32 : 16; }

    /// The warped picture over the input's extent; nullptr without an input.
    CIImageRef outputImage() const override;

private:
    CGRect imageExtent_ = CGRectMake(0, 0, 1, 1);
    PMLandmarkList srcLandmarks_;
    PMLandmarkList dstLandmarks_;
    // Derived from the landmarks, refreshed by every output request.
    mutable std::array<float, 512> displacementData_{};
    mutable float maxDisplacement_ = 0;
    mutable int pairCount_ = 0;
};

/// The kernel: the displacement at (x, y) from `count` pairs of (destination x, destination y, displacement x,
/// displacement y).
void PMImageWarperDisplacement(const CIVector* pairs, int count, double x, double y, double out[2]);
