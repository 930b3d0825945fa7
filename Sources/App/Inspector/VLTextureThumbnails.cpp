/*
 * Caches one scaled pixmap per texture, keyed by the texture's address and checked against weak
 * references to the texture and its preview before reuse.
 */
#include "VLTextureThumbnails.h"

#include "NSImage.h"
#include "PMTexture.h"
#include "YKBitmapQImage.h"

#include <iterator>

QPixmap VLTextureThumbnails::thumbnail(const std::shared_ptr<PMTexture>& texture) {
    if (!texture)
        return {};
    const std::shared_ptr<NSImage>& preview = texture->previewImage();
    auto found = entries_.find(texture.get());
    // Both held weakly: a texture or preview gone and another made at the same address is not taken for it.
    if (found != entries_.end() && found->second.texture.lock() == texture && found->second.preview.lock() == preview)
        return found->second.pixmap;
    QPixmap pixmap;
    if (preview && !preview->representations().empty() && preview->representations().front()) {
        pixmap = QPixmap::fromImage(YKQImageFromBitmap(*preview->representations().front(), maximumSize()));
        ++madeCount_;
    }
    // Replaces a stale entry under the same address. The null pixmap of a texture with nothing to
    // draw is stored too, but does not count in madeCount_.
    entries_[texture.get()] = Entry{texture, preview, pixmap};
    return pixmap;
}

void VLTextureThumbnails::forgetRemovedTextures() {
    for (auto entry = entries_.begin(); entry != entries_.end();)
        entry = entry->second.texture.expired() ? entries_.erase(entry) : std::next(entry);
}
