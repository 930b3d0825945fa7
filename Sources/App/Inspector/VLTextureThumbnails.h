#pragma once
#include <QPixmap>
#include <QSize>

#include <map>
#include <memory>

class NSImage;
class PMTexture;

/// The small pictures of the image table, one per texture, made from the texture's own preview (already reduced
/// when the picture was loaded) and kept until that preview changes: a table repaints its rows often (every
/// document change refreshes them), and scaling a picture on each paint would cost far more than the row shows.
class VLTextureThumbnails {
public:
    /// No side of a thumbnail is larger than this.
    static QSize maximumSize() { return {48, 32}; }

    /// The texture's thumbnail, made again only when its picture was replaced; a null pixmap without a picture.
    QPixmap thumbnail(const std::shared_ptr<PMTexture>& texture);
    /// Drops the thumbnails of textures that are gone.
    void forgetRemovedTextures();
    void clear() { entries_.clear(); }
    /// How many thumbnails were made so far (each one scaled from a preview).
    int madeCount() const { return madeCount_; }

private:
    struct Entry {
        std::weak_ptr<PMTexture> texture;
        std::weak_ptr<NSImage> preview; // the preview the thumbnail was made from
        QPixmap pixmap;
    };
    std::map<const PMTexture*, Entry> entries_;
    int madeCount_ = 0;
};
