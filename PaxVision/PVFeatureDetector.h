#pragma once
#include "CGGeometry.h"
#include "PVImageAdapter.h"

#include <cstdint>
#include <memory>
#include <vector>

class NSBitmapImageRep;

/// Well-spread corner features over an image pyramid: each level (half the size of the one before, plus one)
/// fills what the finer levels left of `maximumPointCount`, keeping 100 / density full-resolution pixels between
/// features. With `flip` on, the reported y axis points up (y = height − 1 − row).
class PVFeatureDetector {
public:
    float density() const { return density_; }
    void setDensity(float density) { density_ = density; }
    uint64_t maximumPointCount() const { return pointCapacity_; }
    /// 0 is ignored.
    void setMaximumPointCount(uint64_t count);
    bool usesHarris() const { return usesHarris_; }
    void setUsesHarris(bool usesHarris) { usesHarris_ = usesHarris; }
    uint32_t featurePixelSize() const { return featurePixelSize_; }
    void setFeaturePixelSize(uint32_t size) { featurePixelSize_ = size; }
    /// 0 searches one level, like 1.
    uint64_t pyramidLevelCount() const { return pyramidLevelCount_; }
    void setPyramidLevelCount(uint64_t count) { pyramidLevelCount_ = count; }

    uint64_t detectedPointCount() const { return pointCount_; }
    /// The features of the last detection; valid until the next detection or capacity change.
    const CGPoint* detectedPoints() const { return points_.data(); }

    /// Raises NSInvalidArgumentException "bwad == nil", "w == 0 || h == 0", "!ok" (the image cannot be shared
    /// with OpenCV), or "bad input image format" when OpenCV refuses it (a colour image, a float image with more
    /// than one level); the count then reads 0.
    void detectFeaturesInAdapter(const PVImageAdapterRef& adapter, bool flip);
    void detectFeaturesInImage(const std::shared_ptr<NSBitmapImageRep>& image, bool flip);

    /// Width and height of the pyramid level after one of w × h.
    static std::pair<int, int> nextLevelSize(int w, int h) { return {w / 2 + 1, h / 2 + 1}; }

private:
    float density_ = 1.0f;
    uint64_t pointCapacity_ = 1024;
    bool usesHarris_ = false;
    uint32_t featurePixelSize_ = 3;
    uint64_t pyramidLevelCount_ = 1;
    uint64_t pointCount_ = 0;
    std::vector<CGPoint> points_ = std::vector<CGPoint>(1024);
};
