#pragma once
#include "CGColorSpace.h"
#include "CGGeometry.h"
#include "PVImageFormat.h"
#include "PVImageOptions.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class PVImageAdapter;
using PVImageAdapterRef = std::shared_ptr<PVImageAdapter>;

class CIImage;
class PVPixImage;
class CVPixelBuffer;
class NSBitmapImageRep;
struct CGBitmapContext;
struct Pix;
struct _IplImage;
namespace cv {
class Mat;
}

/// A region of an adapter's bytes as the pixel routines take it: the first byte of its top row, its size in
/// pixels and the distance between its rows.
struct PVImageBuffer {
    void* data = nullptr;
    uint64_t height = 0;
    uint64_t width = 0;
    uint64_t rowBytes = 0;
};

/// Whether `inner` lies inside `outer` (edges may touch). Negative sizes and NaN never fit.
bool PVRectContainsRect(const CGRect& outer, const CGRect& inner);

/// The vision library's image type: a description of pixels that live elsewhere. It holds a pointer to the first
/// byte of the top row, the geometry (width, height, bytes per row), the layout (components per pixel, bits per
/// component, format code), an optional colour space and an optional data source, any object that keeps the bytes
/// alive. An adapter never copies pixels except in the operations whose names say so.
///
/// Rows follow each other top row first in memory. Rectangles given to and returned by the adapter have their
/// origin at the lower-left corner with y growing upwards, like every picture of the filter layer; flippedRect()
/// turns them into row coordinates (origin at the top row, y downwards) and back.
///
/// Adapters are held by shared pointers (views keep their parent alive through them) and made only by the
/// class operations below. An adapter may be read from several threads at once while nobody writes its bytes.
/// Preconditions raise NSException with the text of the failed condition as reason.
class PVImageAdapter : public std::enable_shared_from_this<PVImageAdapter> {
public:
    // ---- Creation

    /// An adapter over `data` (not copied). `dataSource` is kept alive as long as the adapter (nullptr: the caller
    /// guarantees the bytes' lifetime). A `bytesPerRow` of 0 means packed rows of ceil(width × bits per pixel / 8)
    /// bytes. Raises NSInvalidArgumentException for components outside 1…4, bits other than 1, 8, 16, 32 (1 only
    /// with one component), a `bytesPerRow` shorter than the packed row, a size that does not fit in 64 bits, and a
    /// null `data` with a non-empty size. The format code is not checked against the layout.
    static PVImageAdapterRef imageAdapterWithData(void* data, std::shared_ptr<void> dataSource, uint64_t width,
                                                  uint64_t height, uint64_t bytesPerRow, uint64_t bitsPerComponent,
                                                  uint64_t componentsPerPixel, int32_t format);
    static PVImageAdapterRef imageAdapterWithData(void* data, uint64_t width, uint64_t height, uint64_t bytesPerRow,
                                                  uint64_t bitsPerComponent, uint64_t componentsPerPixel,
                                                  int32_t format);
    /// An adapter over `totalBytes` new bytes (not cleared), owned by its data source.
    static PVImageAdapterRef imageAdapterWithAllocatedDataForWidth(uint64_t width, uint64_t height,
                                                                   uint64_t bytesPerRow, uint64_t bitsPerComponent,
                                                                   uint64_t componentsPerPixel, int32_t format);

    // ---- Derived adapters (none carries the colour space)

    /// A packed copy of the rectangle (lower-left convention, inside extent(); edges rounded to the nearest whole
    /// pixel, halves away from zero). Raises "!CGRectContainsRect(self.extent, tileRect)" for a rectangle outside
    /// the extent and "bytespp == 0" for 1-bit images.
    PVImageAdapterRef imageAdapterByCopyingRect(const CGRect& rect) const;
    /// A view of the rectangle over the receiver's bytes (rounded like imageAdapterByCopyingRect); the view keeps
    /// the receiver alive. Raises like imageAdapterByCopyingRect.
    PVImageAdapterRef imageAdapterByReferencingRect(const CGRect& rect) const;
    /// The same bytes under another format code of the same bits per pixel; keeps the receiver alive. Raises
    /// "PVImageFormatGetBitsPerPixel(fmt) != PVImageFormatGetBitsPerPixel(self.format)" otherwise.
    PVImageAdapterRef imageAdapterByCastingToFormat(int32_t format) const;

    // ---- Raw access

    void* imageData() const { return imageData_; }
    std::shared_ptr<void> imageDataSource() const { return dataSource_.load(); }
    void setImageDataSource(std::shared_ptr<void> dataSource) { dataSource_.store(std::move(dataSource)); }
    const CGColorSpaceRef& colorspace() const { return colorspace_; }
    void setColorspace(CGColorSpaceRef colorspace) { colorspace_ = std::move(colorspace); }

    uint64_t width() const { return width_; }
    uint64_t height() const { return height_; }
    uint64_t bytesPerRow() const { return bytesPerRow_; }
    uint64_t componentsPerPixel() const { return componentsPerPixel_; }
    uint64_t bitsPerComponent() const { return bitsPerComponent_; }
    int32_t format() const { return format_; }

    /// bytesPerRow × height, padding included.
    uint64_t totalBytes() const { return bytesPerRow_ * height_; }
    /// (0, 0, width, height); extent() is the same rectangle.
    CGRect bounds() const { return CGRectMake(0, 0, double(width_), double(height_)); }
    CGRect extent() const { return bounds(); }
    bool isPlanar() const { return false; }
    /// The object's address followed by "w: … h: … bpr: … bpc: … cpp: … format: …".
    std::string description() const;

    /// (x, y, w, h) ↦ (x, height − (y + h), w, h): lower-left to row coordinates and back.
    CGRect flippedRect(const CGRect& rect) const;
    /// The region of the rectangle (lower-left convention, made integral outwards) in place. Raises
    /// "!CGRectContainsRect(self.bounds, rect)" when it does not lie inside bounds().
    PVImageBuffer vImageBufferForRect(const CGRect& rect) const;
    PVImageBuffer vImageBuffer() const { return vImageBufferForRect(bounds()); }

    /// Writes totalBytes() bytes from imageData() to the file (not atomically); whether that worked.
    bool writeToRawFile(const std::filesystem::path& path) const;

    // ---- Processing: moving pixels between existing adapters (nothing is allocated for the result)

    /// Copies a region without changing the format. Regions: options.sourceRect / destinationRect (lower-left
    /// convention, default the bounds), edges rounded to whole pixels, each inside its adapter's bounds, of equal
    /// size. Formats, bits and components must be equal; 1-bit images are refused ("bytespp == 0").
    static void copy(const PVImageAdapter& src, const PVImageAdapter& dst, const PVImageOptions& options = {});
    /// Copies a region while converting the format (regions as copy). Pairs handled: 32LUMFloat → 8LUM
    /// (minFloat → 0, maxFloat → 255, saturating), 32BRHalf → 16BR (0…1 → 0…255), 24RYB → 32RGBA/32BGRA/32ARGB
    /// (yuvRange, yuvColorspace; alpha 255) and 16BR → 32RGBA (Cb, Cr, 0, 255). Equal formats log a warning and
    /// copy; other pairs raise "Not implemented".
    static void convert(const PVImageAdapter& src, const PVImageAdapter& dst, const PVImageOptions& options = {});
    /// Affine warp of the whole source into the whole destination, edges extended (the border pixels repeat).
    /// Bilinear; Lanczos (8 × 8 taps) with highQualityResampling. Layouts: 1, 2 or 4 components of 8 bits, the
    /// same bits per pixel on both sides.
    static void resample(const PVImageAdapter& src, const PVImageAdapter& dst, const PVImageOptions& options = {});
    /// Scale (destination size / source size) with the translation (source origin × scale + destination origin).
    static CGAffineTransform transformForResamplingSourceRect(const CGRect& sourceRect,
                                                              const CGRect& destinationRect);
    /// Destination k receives component indexes[k] of every source pixel (8-bit components).
    static void extractPlanes(const std::vector<int>& indexes, const PVImageAdapter& src,
                              const std::vector<PVImageAdapterRef>& destinations);
    /// Source k is written into component indexes[k] of every destination pixel; other components keep their values.
    static void combinePlanes(const std::vector<int>& indexes, const std::vector<PVImageAdapterRef>& sources,
                              const PVImageAdapter& dst);
    /// 8LUM luma and 16BR chroma of one size into 24YBR (Y, Cb, Cr) or 24RYB (Cr, Y, Cb).
    static void combineLuma(const PVImageAdapter& luma, const PVImageAdapter& chroma, const PVImageAdapter& dst,
                            const PVImageOptions& options = {});
    /// 4:2:0 luma (1 × 8 bits) and chroma (2 × 8 bits, Cb Cr, at least half the luma's size rounded up) into a
    /// destination of the luma's size with 4 × 8 bits (32RGBA, 32BGRA or 32ARGB), alpha 255.
    static void convertLuma(const PVImageAdapter& luma, const PVImageAdapter& chroma, const PVImageAdapter& dst,
                            const PVImageOptions& options = {});

    /// copy() from `src` into the receiver, both rectangles in row coordinates (origin at the top row).
    void copyRect(const CGRect& srcRect, const PVImageAdapter& src, const CGRect& dstRect) const;
    /// convert() the same way; the two rectangles replace any given in the options.
    void convertRect(const CGRect& srcRect, const PVImageAdapter& src, const CGRect& dstRect,
                     const PVImageOptions& options) const;
    /// extractPlanes() of one component of the receiver.
    void extractPlane(int index, const PVImageAdapterRef& dst) const;

    // ---- Bridges to other image types. Operations that wrap foreign memory share its bytes and keep the
    // foreign object (bitmap, matrix, pixel buffer) alive as the adapter's data source; the IplImage form
    // cannot, so its caller keeps the image alive. Refusals raise NSInvalidArgumentException "1" unless noted.

    /// A bitmap's bytes (shared): 1 sample 8LUM, 3 samples 24RGB, 4 samples 32RGBA (whatever the alpha
    /// position or sample size); the bitmap's grey or RGB space.
    static PVImageAdapterRef imageAdapterWithBitmapImageRep(const std::shared_ptr<NSBitmapImageRep>& rep);
    /// A bitmap context's bytes (shared): 32-bit components need 1 component (32LUMFloat); otherwise 1
    /// component 8LUM, 4 components 32RGBA. Raises "data == NULL" for a context without bytes.
    static PVImageAdapterRef imageAdapterWithBitmapContext(const CGBitmapContext& context);
    /// A new bitmap holding a copy of the pixels: 8LUM grey, 24RGB, 32RGBA / 32BGRA (premultiplied, alpha last,
    /// read in their own channel order) and 32ARGB (alpha first); 16BR is converted to 32RGBA first. The bitmap
    /// always owns its bytes here, so "sharedData" needs nothing kept alive. It is in the generic grey or RGB
    /// space: pixels of an adapter in another colour space (linear light, a profile) are converted into it, so
    /// they keep their colours. Other formats raise "Not implemented" "1".
    std::shared_ptr<NSBitmapImageRep> createCGImage() const { return createCGImageWithOptions({}); }
    std::shared_ptr<NSBitmapImageRep> createCGImageWithOptions(const PVImageOptions& options) const;
    /// Writes the pixels as a JPEG file (through createCGImage, so in the generic space with the adapter's
    /// colours), replacing any file there; whether it was written.
    bool writeJPEGWithFileURL(const std::filesystem::path& path) const;
    /// 0 (no alpha) for 8LUM; other formats raise "1".
    uint32_t bitmapInfo() const;

    /// A chunky pixel buffer's bytes: RGBA → 32RGBA, BGRA → 32BGRA, one-component half float → 16LUMHalf. Raises
    /// "Unsupported planar" for a planar buffer and "Unsupported format" for other formats.
    static PVImageAdapterRef imageAdapterWithPixelBuffer(const std::shared_ptr<CVPixelBuffer>& buffer);
    /// Plane 0 (8LUM) or 1 (16BR) of a 4:2:0 bi-planar 8-bit buffer, video or full range. Raises "Unsupported
    /// non-planar" for a chunky buffer and "Unsupported format" for other planes or formats.
    static PVImageAdapterRef imageAdapterWithPixelBuffer(const std::shared_ptr<CVPixelBuffer>& buffer, size_t plane);
    /// A one-component 8-bit pixel buffer over the receiver's bytes (which it keeps alive); 8LUM only, raises
    /// "Only 8-bit lum supported" otherwise; nullptr when the buffer cannot be made.
    std::shared_ptr<CVPixelBuffer> createSharedPixelBuffer() const;

    /// The image rendered over its integral extent in generic RGB: 32ARGB premultiplied, or with "forceGray" the
    /// red component of every pixel as one 8LUM plane in generic grey. The rendered bytes are the data source.
    static PVImageAdapterRef imageAdapterWithCIImage(const std::shared_ptr<const ::CIImage>& image,
                                                     const PVImageOptions& options = {});
    /// (The property of this name is spelled ciImage() here: a member named CIImage would hide the class.)
    /// A filter-layer image of the pixels (copied), extent (0, 0, width, height), read in the adapter's colour
    /// space, which must be set (NSInternalInconsistencyException "self.colorspace == ((void*)0)"). Formats as
    /// createCGImage, and 32LUMFloat and 128RGBAFloat (no alpha).
    std::shared_ptr<const ::CIImage> ciImage() const;

    /// An IplImage's bytes (shared; the caller keeps the image alive): its row step, depth without sign bit
    /// (8, 16 or 32), channel count and the given format.
    static PVImageAdapterRef imageAdapterWithIplImage(const _IplImage* image, int32_t format);
    /// A matrix of at most two dimensions (shared, the matrix kept alive). Raises "mat == __null" for nullptr.
    static PVImageAdapterRef imageAdapterWithCVMat(const cv::Mat* mat, int32_t format);
    /// The same bytes as a matrix (no copy) for calls into OpenCV: 8-bit, 16-bit or float components.
    cv::Mat cvMat() const;
    /// Copies an 8-bit one-channel image of the receiver's size into the receiver (1 × 8 bits); true, or raises.
    bool readFromIplImage(const _IplImage* image) const;
    /// Fills a caller's header to show the receiver's bytes: 1, 2 or 4 × 8 bits, 1 × 32-bit float. Other layouts
    /// raise (the header is left untouched).
    bool getSharedIplImage(_IplImage* header) const;

    /// Copies a PIX into the receiver: same size, 1 component of 1 or 8 bits equal to the PIX's depth. Only the
    /// receiver's pixel bytes of each row are written. True, or raises.
    bool readFromPix(const Pix* pix) const;
    /// A new 8-bit PIX (150 dpi) holding the receiver's pixels; 1 component of 8 bits only (logs and raises "1").
    std::shared_ptr<PVPixImage> getPixImage() const;
    /// An 8-bit grey bitmap of an 8-bit PIX, rows of words per line × 4 bytes. Raises
    /// "pix == NULL || (pix->d != 8)".
    static std::shared_ptr<NSBitmapImageRep> createImageWithPix(const Pix* pix);
    /// A mask bitmap of a 1 or 8-bit PIX as 8-bit grey (a set bit of a 1-bit PIX becomes 255). Raises
    /// "pix == NULL || (pix->d != 1 && pix->d != 8)".
    static std::shared_ptr<NSBitmapImageRep> createImageMaskWithPix(const Pix* pix);

    /// ceil(width × bits per component × components / 8): the bytes of pixels in one row.
    uint64_t packedRowBytes() const;
    /// bits per component × components / 8; 0 for 1-bit images.
    uint64_t bytesPerPixel() const { return bitsPerComponent_ * componentsPerPixel_ / 8; }

    PVImageAdapter(const PVImageAdapter&) = delete;
    PVImageAdapter& operator=(const PVImageAdapter&) = delete;
    ~PVImageAdapter() = default;

private:
    struct Token {};

public:
    /// Use the class operations; the token keeps construction to them.
    PVImageAdapter(Token, void* data, std::shared_ptr<void> dataSource, uint64_t width, uint64_t height,
                   uint64_t bytesPerRow, uint64_t bitsPerComponent, uint64_t componentsPerPixel, int32_t format);

private:
    /// The rectangle checked against the extent, flipped to rows and rounded: {x, y, w, h} in whole pixels.
    struct PixelRect {
        uint64_t x, y, width, height;
    };
    PixelRect roundedRowRect(const CGRect& rect) const;

    void* imageData_;
    std::atomic<std::shared_ptr<void>> dataSource_;
    CGColorSpaceRef colorspace_;
    uint64_t width_, height_, bytesPerRow_, componentsPerPixel_, bitsPerComponent_;
    int32_t format_;
};
