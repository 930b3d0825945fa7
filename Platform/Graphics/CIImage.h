#pragma once
#include "CGColorSpace.h"
#include "CGGeometry.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include <opencv2/core/mat.hpp>

class NSBitmapImageRep;
class CIImage;
using CIImageRef = std::shared_ptr<const CIImage>;

/// Pixel layouts of the filter layer's input and output. The 8 and 16-bit ones and RGBAf carry premultiplied
/// colour, in the byte order their name gives.
enum class CIFormat { ARGB8, BGRA8, RGBA8, RGBA16, RGBAf };

/// Bytes per pixel of a format.
size_t CIFormatBytesPerPixel(CIFormat format);

/// A colour of the filter layer: linear working-space components, not premultiplied.
struct CIColor {
    double red = 0, green = 0, blue = 0, alpha = 1;
    bool operator==(const CIColor&) const = default;
};

/// A picture of the filter layer. Pixels are premultiplied R G B A floats in the linear working space (see
/// CGColorSpace), laid on a grid of unit pixels whose corners sit on integer coordinates. Coordinates are y-up:
/// the extent's origin is its bottom-left corner; the grid is stored top row first like a bitmap, so turning it
/// into a bitmap needs no flip. The extent may be fractional and need not start at (0, 0).
///
/// An image is either finite (transparent outside its extent) or clamped (an infinite extent whose outside
/// repeats the grid's edge pixels; a colour is a clamped 1 × 1 grid). Images are immutable and computed eagerly:
/// each operation returns a new image, whole-image operations run on OpenCV.
class CIImage {
public:
    /// The empty image (zero extent, no pixels).
    static CIImageRef emptyImage();
    /// An infinite image of one colour.
    static CIImageRef imageWithColor(const CIColor& color);
    /// Pixels given in `format` and `colorSpace` (nullptr: generic RGB), rows top first, over the extent
    /// (0, 0, width, height). Sizes are truncated to whole pixels.
    static CIImageRef imageWithBitmapData(const void* data, size_t bytesPerRow, CGSize size, CIFormat format,
                                          const CGColorSpaceRef& colorSpace);
    /// Any NSBitmapImageRep layout, read in `colorSpace` (nullptr: generic RGB; linear RGB for float bitmaps).
    static CIImageRef imageWithBitmap(const NSBitmapImageRep& rep, const CGColorSpaceRef& colorSpace = nullptr);
    /// Working-space pixels (CV_32FC4, premultiplied, top row first; shared, not copied) whose bottom-left corner
    /// lies at the integer point `origin`.
    static CIImageRef imageWithPixels(cv::Mat premultipliedRGBA, CGPoint origin = {});
    /// A computed image: `kernel` fills `out` (CV_32FC4 premultiplied working values, zeroed, top row first) for
    /// the integral rectangle `rect` of the extent. The way subsystems write their own filters.
    static CIImageRef imageWithExtent(const CGRect& extent,
                                      const std::function<void(cv::Mat& out, const CGRect& rect)>& kernel);

    CGRect extent() const { return extent_; }
    bool isInfinite() const { return CGRectIsInfinite(extent_); }
    bool isEmpty() const { return !isInfinite() && CGRectIsEmpty(extent_); }

    /// Transformed by an affine map (resampled bilinearly, or with nearest filtering when the image asked for it;
    /// maps that move pixels onto pixels are exact).
    CIImageRef imageByApplyingTransform(const CGAffineTransform& t) const;
    /// The same with Lanczos resampling (and area averaging first when shrinking a lot).
    CIImageRef imageByApplyingTransformLanczos(const CGAffineTransform& t) const;
    /// The part inside rect; an image of its own extent ∩ rect.
    CIImageRef imageByCroppingToRect(const CGRect& rect) const;
    /// Infinite extent; outside the grid the edge pixels repeat.
    CIImageRef imageByClampingToExtent() const;
    /// The same image, resampled with nearest filtering by every later transform.
    CIImageRef imageBySamplingNearest() const;

    /// The pixels of the integer rectangle `rect` (y-up), premultiplied working values, top row first; outside the
    /// image transparent, or the repeated edge for clamped images. `out` is reused when it has the right size.
    void renderRegion(const CGRect& rect, cv::Mat& out) const;
    cv::Mat renderRegion(const CGRect& rect) const;

    /// The stored grid and its bottom-left corner (for filters that work on the whole grid at once).
    const cv::Mat& pixels() const { return pixels_; }
    CGPoint gridOrigin() const { return gridOrigin_; }
    CGRect gridRect() const;
    bool isClamped() const { return clamped_; }
    bool samplesNearest() const { return nearest_; }

    /// A new image over other pixels with the same placement kinds; used by filters that change values only.
    CIImageRef imageWithSameGeometry(cv::Mat premultipliedRGBA) const;

    CIImage(cv::Mat pixels, CGPoint gridOrigin, CGRect extent, bool clamped, bool nearest);

private:
    CIImageRef warped(const CGAffineTransform& t, int interpolation) const;

    cv::Mat pixels_;     // CV_32FC4, premultiplied, linear working space
    CGPoint gridOrigin_; // integer coordinates of the grid's bottom-left corner
    CGRect extent_;
    bool clamped_ = false;
    bool nearest_ = false;
};
