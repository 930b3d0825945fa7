/*
 * Builds checked descriptions of pixel memory and derives copies, views and recast descriptions
 * from them. Construction settles the row length and refuses sizes whose byte counts overflow, and
 * the later address arithmetic relies on that without checking again. Views and casts hold their
 * parent as data source, so a chain of them keeps the first owner of the bytes alive. Rectangles
 * arrive with a lower-left origin and are flipped to rows before an address is computed from them.
 */
#include "PVImageAdapter.h"

#include "NSException.h"
#include "PVPixelRows.h"

#include <cmath>
#include <cstdio>
#include <fmt/format.h>
#include <fstream>

// Depends on the code alone, not on an adapter's layout. Different codes may share a size: 16BR
// and 16LUMHalf both give 16, so imageAdapterByCastingToFormat() allows a cast between them.
uint64_t PVImageFormatGetBitsPerPixel(int32_t format) {
    switch (format) {
    case kPVImageFormat_1BIT: return 1;
    case kPVImageFormat_8LUM: return 8;
    case kPVImageFormat_16BR: return 16;
    case kPVImageFormat_24RYB:
    case kPVImageFormat_24YBR:
    case kPVImageFormat_24RGB: return 24;
    case kPVImageFormat_32RGBA:
    case kPVImageFormat_32BGRA:
    case kPVImageFormat_32ARGB: return 32;
    case kPVImageFormat_16LUMHalf: return 16;
    case kPVImageFormat_32BRHalf: return 32;
    case kPVImageFormat_32LUMFloat: return 32;
    case kPVImageFormat_128RGBAFloat: return 128;
    // No value is returned after this, so an unknown code must end in the exception.
    default: NSException::raise(NSInternalInconsistencyException, "1");
    }
}

// An empty rectangle on the far edge also passes, for example x equal to the width with width 0.
// Code that turns an accepted rectangle into an address has to allow for that.
bool PVRectContainsRect(const CGRect& outer, const CGRect& inner) {
    // Written so that NaN anywhere fails every comparison and the rectangle is refused.
    return inner.size.width >= 0 && inner.size.height >= 0 && inner.minX() >= outer.minX() &&
           inner.minY() >= outer.minY() && inner.maxX() <= outer.maxX() && inner.maxY() <= outer.maxY();
}

namespace {

uint64_t checkedProduct(uint64_t a, uint64_t b, const char* reason) {
    uint64_t product = 0;
    if (__builtin_mul_overflow(a, b, &product))
        NSException::raise(NSInvalidArgumentException, reason);
    return product;
}

} // namespace

// The order of the checks matters. The asserts limit bits and components first, so their product
// is at most 128 and only the multiplication by the width can overflow.
PVImageAdapter::PVImageAdapter(Token, void* data, std::shared_ptr<void> dataSource, uint64_t width, uint64_t height,
                               uint64_t bytesPerRow, uint64_t bitsPerComponent, uint64_t componentsPerPixel,
                               int32_t format)
    : imageData_(data), dataSource_(std::move(dataSource)), width_(width), height_(height), bytesPerRow_(bytesPerRow),
      componentsPerPixel_(componentsPerPixel), bitsPerComponent_(bitsPerComponent), format_(format) {
    YK_PARAMETER_ASSERT(componentsPerPixel >= 1 && componentsPerPixel <= 4);
    YK_PARAMETER_ASSERT(bitsPerComponent == 1 || bitsPerComponent == 8 || bitsPerComponent == 16 ||
                        bitsPerComponent == 32);
    // With 1 bit limited to one component, every other layout takes whole bytes per pixel, and
    // bytesPerPixel() is 0 just for 1-bit images.
    YK_PARAMETER_ASSERT(bitsPerComponent != 1 || componentsPerPixel == 1);
    // A row of 1-bit pixels needs ceil(w / 8) bytes: rounding down would let the last pixels of every row run
    // into the next one (or past the buffer).
    const uint64_t rowBits = checkedProduct(width, bitsPerComponent * componentsPerPixel, "width * bitsPerPixel overflows");
    // Rounds up without adding 7 first, which could itself overflow. Ten 1-bit pixels give 10 / 8
    // = 1 plus 1 for the remainder, so 2 bytes.
    const uint64_t packed = rowBits / 8 + (rowBits % 8 != 0);
    if (bytesPerRow_ == 0)
        bytesPerRow_ = packed;
    if (bytesPerRow_ < packed)
        NSException::raise(NSInvalidArgumentException, "bytesPerRow < packed row length");
    // Only the check is wanted, so the product is dropped. It is what lets totalBytes() multiply
    // without a test.
    checkedProduct(bytesPerRow_, height_, "bytesPerRow * height overflows");
    // Empty images may have a null pointer, as the data of an empty vector can be null.
    if (imageData_ == nullptr && width_ > 0 && height_ > 0)
        NSException::raise(NSInvalidArgumentException, "data == NULL");
}

// The adapter has to be owned by a shared pointer from the start, because views and casts call
// shared_from_this() on it.
PVImageAdapterRef PVImageAdapter::imageAdapterWithData(void* data, std::shared_ptr<void> dataSource, uint64_t width,
                                                       uint64_t height, uint64_t bytesPerRow,
                                                       uint64_t bitsPerComponent, uint64_t componentsPerPixel,
                                                       int32_t format) {
    return std::make_shared<PVImageAdapter>(Token{}, data, std::move(dataSource), width, height, bytesPerRow,
                                            bitsPerComponent, componentsPerPixel, format);
}

PVImageAdapterRef PVImageAdapter::imageAdapterWithData(void* data, uint64_t width, uint64_t height,
                                                       uint64_t bytesPerRow, uint64_t bitsPerComponent,
                                                       uint64_t componentsPerPixel, int32_t format) {
    return imageAdapterWithData(data, nullptr, width, height, bytesPerRow, bitsPerComponent, componentsPerPixel,
                                format);
}

PVImageAdapterRef PVImageAdapter::imageAdapterWithAllocatedDataForWidth(uint64_t width, uint64_t height,
                                                                        uint64_t bytesPerRow,
                                                                        uint64_t bitsPerComponent,
                                                                        uint64_t componentsPerPixel, int32_t format) {
    // Validate the geometry on a description without bytes first, so a refused size allocates nothing.
    static uint8_t probe;
    // The probe's address only satisfies the null check and is not read through. This adapter
    // lives on the stack and no shared pointer owns it, so it must not be asked for views or
    // casts.
    PVImageAdapter layout(Token{}, &probe, nullptr, width, height, bytesPerRow, bitsPerComponent, componentsPerPixel,
                          format);
    auto bytes = std::make_shared<std::vector<uint8_t>>();
    bytes->resize(layout.totalBytes());
    // Taken before `bytes` is moved away. Moving the shared pointer leaves the vector where it is,
    // so the address stays valid.
    void* data = bytes->data();
    // Uses the row length settled by `layout`, in which a requested 0 has already become the
    // packed length.
    return imageAdapterWithData(data, std::move(bytes), width, height, layout.bytesPerRow(), bitsPerComponent,
                                componentsPerPixel, format);
}

// Cannot overflow, since the constructor has checked the same product.
uint64_t PVImageAdapter::packedRowBytes() const {
    const uint64_t rowBits = width_ * bitsPerComponent_ * componentsPerPixel_;
    return rowBits / 8 + (rowBits % 8 != 0);
}

std::string PVImageAdapter::description() const {
    return fmt::format("<PVImageAdapter: {}> w: {} h: {} bpr: {} bpc: {} cpp: {} format: {}",
                       static_cast<const void*>(this), width_, height_, bytesPerRow_, bitsPerComponent_,
                       componentsPerPixel_, format_);
}

// Its own inverse: with height 10, y 2 and height 3 give y 5, and flipping that gives 10 - (5 + 3)
// = 2 again.
CGRect PVImageAdapter::flippedRect(const CGRect& rect) const {
    return CGRectMake(rect.origin.x, double(height_) - (rect.origin.y + rect.size.height), rect.size.width,
                      rect.size.height);
}

// Flips first and rounds afterwards, which decides where halves go: in an image of height 10 an
// edge at y 2.5 becomes row 7.5 and rounds to 8, while rounding first would give row 7.
PVImageAdapter::PixelRect PVImageAdapter::roundedRowRect(const CGRect& rect) const {
    if (!PVRectContainsRect(extent(), rect))
        NSException::raise(NSInvalidArgumentException, "!CGRectContainsRect(self.extent, tileRect)");
    const CGRect rows = flippedRect(rect);
    // Edges inside the extent round to whole pixels inside it, so the result needs no second check.
    const double x0 = std::round(rows.minX()), y0 = std::round(rows.minY());
    const double x1 = std::round(rows.maxX()), y1 = std::round(rows.maxY());
    return {uint64_t(x0), uint64_t(y0), uint64_t(x1 - x0), uint64_t(y1 - y0)};
}

PVImageAdapterRef PVImageAdapter::imageAdapterByCopyingRect(const CGRect& rect) const {
    const PixelRect r = roundedRowRect(rect);
    const uint64_t bytespp = bytesPerPixel();
    // A 1-bit pixel may start inside a byte, so its position cannot be given as a whole number of
    // bytes.
    if (bytespp == 0)
        NSException::raise(NSInvalidArgumentException, "bytespp == 0");
    auto copy = imageAdapterWithAllocatedDataForWidth(r.width, r.height, r.width * bytespp, bitsPerComponent_,
                                                      componentsPerPixel_, format_);
    const uint8_t* from = static_cast<const uint8_t*>(imageData_) + r.y * bytesPerRow_ + r.x * bytespp;
    // The two row lengths differ: the source steps over its full rows, padding included, while the
    // copy is packed.
    PVCopyPixelRows(from, bytesPerRow_, copy->imageData(), copy->bytesPerRow(), r.width * bytespp, r.height);
    return copy;
}

PVImageAdapterRef PVImageAdapter::imageAdapterByReferencingRect(const CGRect& rect) const {
    const PixelRect r = roundedRowRect(rect);
    const uint64_t bytespp = bytesPerPixel();
    if (bytespp == 0)
        NSException::raise(NSInvalidArgumentException, "bytespp == 0");
    uint8_t* first = static_cast<uint8_t*>(imageData_) + r.y * bytesPerRow_ + r.x * bytespp;
    // An empty rectangle may start at the row after the last one, so its view points at the first
    // byte of the image instead.
    if (r.width == 0 || r.height == 0)
        first = static_cast<uint8_t*>(imageData_);
    // The view keeps the parent's bytesPerRow, since its rows are still that far apart. The const
    // cast is needed because the data source is a pointer to non-const void; the parent is held
    // for its lifetime only.
    return imageAdapterWithData(first, std::const_pointer_cast<PVImageAdapter>(shared_from_this()), r.width,
                                r.height, bytesPerRow_, bitsPerComponent_, componentsPerPixel_, format_);
}

// Only the code changes. 32RGBA cast to 32LUMFloat still reports 4 components of 8 bits, so
// operations that check the layout will treat it as such.
PVImageAdapterRef PVImageAdapter::imageAdapterByCastingToFormat(int32_t format) const {
    if (PVImageFormatGetBitsPerPixel(format) != PVImageFormatGetBitsPerPixel(format_))
        NSException::raise(NSInvalidArgumentException,
                           "PVImageFormatGetBitsPerPixel(fmt) != PVImageFormatGetBitsPerPixel(self.format)");
    return imageAdapterWithData(imageData_, std::const_pointer_cast<PVImageAdapter>(shared_from_this()), width_,
                                height_, bytesPerRow_, bitsPerComponent_, componentsPerPixel_, format);
}

PVImageBuffer PVImageAdapter::vImageBufferForRect(const CGRect& rect) const {
    // Widens fractional edges outwards, unlike roundedRowRect(): 1.2 to 2.7 becomes 1 to 3. The
    // bounds are checked after this, on the widened rectangle.
    const CGRect rows = CGRectIntegral(flippedRect(rect));
    if (!PVRectContainsRect(bounds(), rows))
        NSException::raise(NSInvalidArgumentException, "!CGRectContainsRect(self.bounds, rect)");
    const uint64_t x = uint64_t(rows.minX()), y = uint64_t(rows.minY());
    PVImageBuffer buffer;
    // Multiplies before dividing by 8, so that 1-bit images get an offset as well: pixel 16 starts
    // at byte 2. Using bytesPerPixel() would give 0 for them.
    buffer.data = static_cast<uint8_t*>(imageData_) + y * bytesPerRow_ + x * bitsPerComponent_ * componentsPerPixel_ / 8;
    if (rows.size.width == 0 || rows.size.height == 0)
        buffer.data = imageData_;
    buffer.height = uint64_t(rows.size.height);
    buffer.width = uint64_t(rows.size.width);
    buffer.rowBytes = bytesPerRow_;
    return buffer;
}

bool PVImageAdapter::writeToRawFile(const std::filesystem::path& path) const {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    // The file holds totalBytes() bytes, but the padding after the last row is written as zeros instead of read:
    // a view's last row ends where its parent's row ends, not bytesPerRow later.
    const auto* bytes = static_cast<const char*>(imageData_);
    // Without this test height_ - 1 would wrap around for an image with no rows.
    if (height_ > 0) {
        // With 3 rows of 16 bytes, 10 of them pixels, this writes 2 × 16 + 10 = 42 bytes and the
        // padding adds 6, which makes 48. The padding length cannot go below zero, as the
        // constructor refuses rows shorter than the packed length.
        out.write(bytes, std::streamsize((height_ - 1) * bytesPerRow_ + packedRowBytes()));
        const std::string padding(bytesPerRow_ - packedRowBytes(), '\0');
        out.write(padding.data(), std::streamsize(padding.size()));
    }
    // Closing flushes what is still buffered, so a write that fails only now also shows in the
    // returned state.
    out.close();
    return bool(out);
}
