/*
 * Keeps a picture's bitmap, its small preview, its attachments and the list of uploaded copies,
 * one per context pool. Setting a bitmap checks its layout, rebuilds the preview and deletes the
 * copies, so the next load uploads the new picture. The list is shared with the OpenGL code that
 * adds to it; removing an entry also tells the pool, which keeps both records in step. Archiving
 * writes the placement rules, names and attachments, but not the pixels.
 */
#include "PMTexture.h"

#include "NSBitmapImageRep.h"
#include "NSCoder.h"
#include "NSDictionary.h"
#include "NSException.h"
#include "NSImage.h"
#include "NSString.h"
#include "PMContextPool.h"
#include "YKDebug.h"
#include "YKImageTool.h"
#include "YKTimebase.h"

#include <algorithm>
#include <vector>

namespace {
constexpr unsigned PMTexturePreviewSize = 128;
} // namespace

PMTexture::PMTexture() : PMTexture(nullptr) {}

PMTexture::PMTexture(std::shared_ptr<NSBitmapImageRep> rep)
    : timebase_(YKTimebase::zeroTimebase()), attachments_(NSDictionary::make()) {
    if (rep)
        setImageRep(std::move(rep));
}

PMTexture::~PMTexture() {
    // Copies should have been unloaded by their owner; delete what is left without letting anything escape.
    while (!proxies_.empty()) {
        YKLogVerbose("Texture (0x{:x}) should have removed GL texture earlier !", reinterpret_cast<size_t>(this));
        // poolWillDisappear takes the entry out even when the OpenGL name cannot be deleted, so
        // this loop ends. removeProxyforPool could raise here, out of a destructor.
        poolWillDisappear(proxies_.back().first);
    }
}

bool PMTexture::setImageRep(std::shared_ptr<NSBitmapImageRep> rep) {
    if (!rep)
        return false;
    // The check comes before any member changes, so a raise leaves the old picture, preview and
    // copies as they were. Rows need padding for most widths: 5 pixels take 20 bytes, so the row
    // must be 32 long.
    if (rep->isPlanar() || rep->bitsPerPixel() != 32 || rep->bytesPerRow() % 16 != 0)
        NSException::raise("Bad NSBitmapImageRep format, cannot init set PMTexture");
    rep_ = std::move(rep);
    updatePreviewFromRep(rep_);
    // loadInContext uploads only when a pool has no entry, so deleting the entries is what brings
    // the new picture to the screen.
    removeAllProxies();
    invalidateProxies();
    return true;
}

std::shared_ptr<NSImage> PMTexture::image() const {
    return rep_ ? NSImage::imageWithBitmap(rep_) : nullptr;
}

int PMTexture::imageWidth() const {
    return rep_ ? rep_->pixelsWide() : 0;
}

int PMTexture::imageHeight() const {
    return rep_ ? rep_->pixelsHigh() : 0;
}

void PMTexture::getNativeImageSize(int size[2]) const {
    size[0] = imageWidth();
    size[1] = imageHeight();
}

double PMTexture::getNativeImageRatio() const {
    return double(imageWidth()) / double(imageHeight());
}

namespace {

/// A large opaque picture reduced by block averages to a few times the preview's size. For opaque pixels this
/// is the average the general conversion takes too, without premultiplying and converting every pixel of the
/// full picture first (most of the cost of a texture made from a photograph). One pass on this thread: the
/// picture is read once. nullptr when it does not apply (small, not 8-bit alpha-first, or not opaque).
std::shared_ptr<NSBitmapImageRep> reducedForPreview(const NSBitmapImageRep& rep) {
    constexpr int reducedSide = 4 * PMTexturePreviewSize;
    const int longer = std::max(rep.pixelsWide(), rep.pixelsHigh());
    if (longer <= 2 * reducedSide || !rep.isAlphaFirst() || rep.isFloat() || rep.bitsPerPixel() != 32 ||
        rep.isPremultiplied())
        return nullptr;
    // The test above lets through only sides over 1024, so the factor is at least 2. A picture of
    // 4000 by 3000 gives 4000 / 512 = 7 and a reduced 571 by 428; the last 3 columns and 4 rows
    // are not read.
    const int factor = longer / reducedSide;
    const int width = std::max(1, rep.pixelsWide() / factor);
    const int height = std::max(1, rep.pixelsHigh() / factor);
    auto reduced = NSBitmapImageRep::alphaFirstBitmap(width, height);
    std::vector<uint32_t> sums(static_cast<size_t>(width) * 3);
    const uint32_t area = static_cast<uint32_t>(factor) * static_cast<uint32_t>(factor);
    for (int y = 0; y < height; ++y) {
        std::fill(sums.begin(), sums.end(), 0u);
        for (int row = y * factor; row < (y + 1) * factor; ++row) {
            const uint8_t* source = rep.rowAt(row);
            uint8_t alpha = 255;
            for (int x = 0; x < width; ++x) {
                uint32_t* sum = &sums[static_cast<size_t>(x) * 3];
                for (int k = 0; k < factor; ++k, source += 4) {
                    // 255 has every bit set, so the running AND stays 255 only while each alpha
                    // read is 255. The test after each row gives up early on a picture with
                    // transparency.
                    alpha &= source[0];
                    sum[0] += source[1];
                    sum[1] += source[2];
                    sum[2] += source[3];
                }
            }
            if (alpha != 255)
                return nullptr;
        }
        uint8_t* target = reduced->rowAt(y);
        for (int x = 0; x < width; ++x, target += 4) {
            const uint32_t* sum = &sums[static_cast<size_t>(x) * 3];
            target[0] = 255;
            // Adding half the area rounds to nearest: with factor 7 the area is 49, and a sum of
            // 1010 gives 1034 / 49 = 21, where plain division would give 20.
            for (int c = 0; c < 3; ++c)
                target[c + 1] = static_cast<uint8_t>((sum[c] + area / 2) / area);
        }
    }
    return reduced;
}

} // namespace

void PMTexture::updatePreviewFromRep(const std::shared_ptr<NSBitmapImageRep>& rep) {
    preview_.reset();
    if (!rep)
        return;
    auto reduced = reducedForPreview(*rep);
    preview_ = NSImage::imageWithBitmap(YKImageTool::repFromRep(reduced ? reduced : rep, PMTexturePreviewSize));
}

void PMTexture::updatePreviewFromImage(const NSImage& image) {
    preview_ = NSImage::imageWithBitmap(YKImageTool::repFromImage(image, PMTexturePreviewSize));
}

void PMTexture::setResizeMode(int mode) {
    resizeMode_ = mode;
    // The mode is stored first, so a delegate that reads it back sees the new value. It is told
    // even when the mode has not changed.
    if (auto delegate = changeDelegate_.lock())
        delegate->didChange();
}

namespace {
// The texture owns its attachments; one that is the texture itself is held without owning it, as the engine's
// other back references are, or the texture would keep itself alive for ever.
NSObjectPtr heldAttachment(NSObjectPtr object, const PMTexture* texture) {
    // An empty owner with a raw pointer gives a reference that counts nothing, yet get() still
    // returns the texture, which attachmentForKey relies on to recognise it.
    if (object.get() == texture)
        return NSObjectPtr(NSObjectPtr(), object.get());
    return object;
}
} // namespace

void PMTexture::setAttachment(NSObjectPtr object, const std::string& key) {
    attachments_->setObject(heldAttachment(std::move(object), this), key);
}

NSObjectPtr PMTexture::attachmentForKey(const std::string& key) const {
    NSObjectPtr object = attachments_->objectForKey(key);
    // The stored self reference owns nothing, so callers get an owning one instead. Where no
    // shared pointer manages the texture, the lock fails and the plain reference is returned.
    if (object.get() == this)
        if (NSObjectPtr owned = const_cast<PMTexture*>(this)->weak_from_this().lock())
            return owned;
    return object;
}

const PMTextureProxy* PMTexture::proxyForPool(const PMContextPool* pool) const {
    // The result points into the vector, so it must not be used after an entry has been added or
    // removed.
    for (const auto& [owner, proxy] : proxies_)
        if (owner == pool)
            return &proxy;
    return nullptr;
}

PMTextureProxy* PMTexture::mutableProxyForPool(const PMContextPool* pool) {
    return const_cast<PMTextureProxy*>(proxyForPool(pool));
}

void PMTexture::invalidateProxies() {
    for (auto& entry : proxies_)
        entry.second.needsUpdate = true;
}

void PMTexture::forgetPool(PMContextPool* pool) {
    // The entry goes before the pool is told, so a lookup made during textureDidUnload already
    // finds no copy.
    proxies_.erase(std::remove_if(proxies_.begin(), proxies_.end(), [pool](const auto& e) { return e.first == pool; }),
                   proxies_.end());
    pool->textureDidUnload(this);
}

void PMTexture::encodeWithCoder(NSCoder& coder) const {
    if (!coder.allowsKeyedCoding())
        NSException::raise(NSInvalidArchiveOperationException, "PMTexture is written to keyed archives only");
    coder.encodeObject(resourceKey_.empty() ? nullptr : NSString::make(resourceKey_), "PMTexture_resourceKey");
    coder.encodeObject(filename_.empty() ? nullptr : NSString::make(filename_), "VL_filename");
    // The spelling of this key is part of the archive format and must stay the same as in
    // initWithCoder.
    coder.encodeObject(attachments_, "PMTexture_attachements");
    coder.encodeInt32(resizeMode_, "VL_resizeMode");
    coder.encodeBool(useRoi_, "PMTexture_useRoi");
    coder.encodeRect(NSMakeRect(roi_.origin.x, roi_.origin.y, roi_.size.width, roi_.size.height), "PMTexture_roi");
}

void PMTexture::initWithCoder(NSCoder& coder) {
    if (!coder.allowsKeyedCoding()) {
        // The oldest documents hold only the file name.
        auto name = std::dynamic_pointer_cast<NSString>(coder.decodeObject());
        filename_ = name ? name->value() : std::string();
        return;
    }
    resourceKey_ = coder.decodeString("PMTexture_resourceKey");
    filename_ = coder.decodeString("VL_filename");
    auto attachments = coder.decodeObjectOfClass<NSDictionary>("PMTexture_attachements");
    attachments_ = NSDictionary::make();
    if (attachments)
        for (const auto& [key, value] : attachments->entries())
            attachments_->setObject(heldAttachment(value, this), heldAttachment(key, this));
    // Archives without this key get mode 1, the default of a new texture.
    resizeMode_ = coder.containsValueForKey("VL_resizeMode") ? coder.decodeInt32("VL_resizeMode") : 1;
    useRoi_ = coder.decodeBool("PMTexture_useRoi");
    if (coder.containsValueForKey("PMTexture_roi")) {
        NSRect r = coder.decodeRect("PMTexture_roi");
        roi_ = CGRectMake(r.origin.x, r.origin.y, r.size.width, r.size.height);
    }
}
