#pragma once
#include "CGGeometry.h"
#include "NSObject.h"
#include "YKTimeValue.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

class GLContext;
class NSBitmapImageRep;
class NSDictionary;
class NSImage;
class PMContextPool;
class YKTimebase;

/// The uploaded copy of a texture in one context pool: a rectangle texture holding the picture with a
/// one-pixel transparent frame around it.
struct PMTextureProxy {
    bool needsUpdate = true;
    unsigned glId = 0;
    int imageSize[2] = {0, 0}; ///< uploaded picture in pixels, after downscaling, without the frame
    double ratio[2] = {0, 0};  ///< extent of the picture in texels (equal to imageSize)
    double offset[2] = {1, 1}; ///< texel position of the picture's first pixel, inside the frame
    bool opaque = false;       ///< every texel of the uploaded picture has full alpha (its frame has none)
};

/// Where a texture lands in a render frame. Render rectangles are in render pixels, origin bottom-left, y up;
/// texel rectangles are in texels of the rectangle texture, rows counted from the picture's top row.
struct PMTexturePlacement {
    CGRect roiRect;          ///< where the region of interest (or the whole picture) is drawn
    CGRect roiTexCoords;     ///< texels of the region of interest
    CGRect textureRect;      ///< where the whole picture lands
    CGRect textureTexCoords; ///< texels of the whole picture
    CGRect renderTexCoords;  ///< texels that cover exactly the render frame
};

/// The placement arithmetic: a picture whose texels start at `offset` and span `ratio`, cropped to `roi` when
/// `useRoi`, placed by resize mode 0, 1 or 2 (other modes leave roiRect empty) in a frame of `renderSize`.
PMTexturePlacement PMTexturePlace(const double offset[2], const double ratio[2], bool useRoi, CGRect roi,
                                  int resizeMode, CGSize renderSize);

/// Told when a texture's resize mode changes (the morph target that shows it).
class PMTextureChangeDelegate {
public:
    virtual ~PMTextureChangeDelegate() = default;
    virtual void didChange() = 0;
};

/// One picture of a morph target as the engine draws it: a 32-bit bitmap, a small preview, the rules that
/// place it in the render frame (resize mode, region of interest) and one uploaded copy per context pool,
/// made lazily the first time a context of that pool needs it and scaled down until the renderer accepts it.
///
/// Pools and textures forget each other safely in either order of destruction. Main thread only; every
/// OpenGL call goes through the context passed in (or a context of the pool concerned).
class PMTexture : public NSObject {
public:
    NS_OBJECT_CLASS(PMTexture, NSObject)

    PMTexture();
    explicit PMTexture(std::shared_ptr<NSBitmapImageRep> rep);
    ~PMTexture() override;
    PMTexture(const PMTexture&) = delete;
    PMTexture& operator=(const PMTexture&) = delete;

    /// Replaces the picture: nullptr answers false and changes nothing. A planar bitmap, or one without 32
    /// bits a pixel or with rows not a multiple of 16 bytes, raises "Bad NSBitmapImageRep format, cannot init
    /// set PMTexture". Otherwise the preview is rebuilt and every uploaded copy deleted.
    bool setImageRep(std::shared_ptr<NSBitmapImageRep> rep);
    const std::shared_ptr<NSBitmapImageRep>& imageRep() const { return rep_; }
    /// A new image of the bitmap's size holding it; nullptr without a bitmap.
    std::shared_ptr<NSImage> image() const;
    int imageWidth() const;
    int imageHeight() const;
    void getNativeImageSize(int size[2]) const;
    double getNativeImageRatio() const;

    void updatePreviewFromRep(const std::shared_ptr<NSBitmapImageRep>& rep);
    void updatePreviewFromImage(const NSImage& image);
    /// The preview: its longer side at most 128 pixels.
    const std::shared_ptr<NSImage>& previewImage() const { return preview_; }

    const std::string& filename() const { return filename_; }
    void setFilename(const std::string& filename) { filename_ = filename; }
    const std::string& resourceKey() const { return resourceKey_; }
    void setResourceKey(const std::string& key) { resourceKey_ = key; }

    /// 0 stretch, 1 fill (cover and crop), 2 fit (letterbox).
    int resizeMode() const { return resizeMode_; }
    /// Stores the mode, then tells the change delegate.
    void setResizeMode(int mode);
    /// Region of interest in normalised picture coordinates, origin bottom-left, y up.
    CGRect roi() const { return roi_; }
    void setRoi(CGRect roi) { roi_ = roi; }
    bool useRoi() const { return useRoi_; }
    void setUseRoi(bool use) { useRoi_ = use; }

    std::shared_ptr<PMTextureChangeDelegate> changeDelegate() const { return changeDelegate_.lock(); }
    /// Not kept alive: the delegate owns the texture.
    void setChangeDelegate(const std::shared_ptr<PMTextureChangeDelegate>& delegate) { changeDelegate_ = delegate; }

    /// Stores an object under a key (nullptr removes it).
    void setAttachment(NSObjectPtr object, const std::string& key);
    NSObjectPtr attachmentForKey(const std::string& key) const;
    const std::shared_ptr<NSDictionary>& attachments() const { return attachments_; }

    /// The zero timebase: a still picture has one time.
    const std::shared_ptr<YKTimebase>& timebase() const { return timebase_; }
    virtual bool isMovieTexture() const { return false; }
    virtual float frameRate() const { return 1.0f; }
    /// The time of the frame to show next, on the texture's own timebase; a still picture has only one.
    virtual void setTime(_YKTimeValue /*time*/) {}

    // ---- the copies in context pools ------------------------------------------------------------------------
    /// Uploads the picture for the context's pool unless that pool already has a copy.
    void loadInContext(GLContext& context);
    /// The upload: false when OpenGL gives no texture name or no size down to 1/1.3^19 is accepted (the name
    /// is released then) or the context belongs to no pool.
    bool addTextureProxyForRep(const std::shared_ptr<NSBitmapImageRep>& rep, GLContext& context);
    /// The texture name in the context's pool; 0 when that pool has none.
    unsigned textureIDForContext(const GLContext& context) const;
    /// The same; raises "GL context has no associated pool" when the pool has no copy.
    unsigned getTextureID(const GLContext& context) const;
    /// Whether the picture uploaded in the context's pool has full alpha in every texel, as uploaded (after
    /// any downscaling); false when that pool has no copy. The transparent frame around it does not count.
    bool isOpaqueInContext(const GLContext& context) const;
    /// Loads the texture, then the uploaded size in the context's pool; raises "GL context has no associated
    /// pool" when there is still no copy.
    void getImageSize(int size[2], GLContext& context);
    /// The placement for a render frame of `renderSize`. With a context the texture is loaded and its uploaded
    /// size used (raising "GL context has no associated pool" without a copy); without one, the native size.
    PMTexturePlacement placementForRenderSize(CGSize renderSize, GLContext* context);
    /// Bind the pool's texture with nearest (magnification) or linear filtering.
    void setInterpolationToNearest(GLContext& context);
    void setInterpolationToLinear(GLContext& context);
    /// Binds the pool's rectangle texture; raises "GL context has no associated pool" without a copy.
    void bindInContext(GLContext& context);
    void unloadFromContext(const GLContext& context);
    void unloadFromAllPools() { removeAllProxies(); }
    /// Deletes the pool's copy (through a context of the pool); nothing for nullptr or a pool without one.
    /// Raises "pool has no associated context" when the pool has no context left.
    void removeProxyforPool(PMContextPool* pool);
    void removeAllProxies();
    void invalidateProxies();
    /// The copy in `pool`; nullptr when none.
    const PMTextureProxy* proxyForPool(const PMContextPool* pool) const;

    void encodeWithCoder(NSCoder& coder) const override;
    void initWithCoder(NSCoder& coder) override;

protected:
    /// Replaces the legal times of the texture (a movie's frame times).
    void setTimebase(std::shared_ptr<YKTimebase> timebase) { timebase_ = std::move(timebase); }

private:
    friend class PMContextPool;
    /// The pool is being destroyed: drop its copy without raising.
    void poolWillDisappear(PMContextPool* pool) noexcept;
    PMTextureProxy* mutableProxyForPool(const PMContextPool* pool);
    const PMTextureProxy& requireProxy(const GLContext& context) const;
    void bindWithFilters(GLContext& context, int magnification, int minification);
    void forgetPool(PMContextPool* pool);

    std::shared_ptr<NSBitmapImageRep> rep_;
    std::shared_ptr<NSImage> preview_;
    std::shared_ptr<YKTimebase> timebase_;
    std::shared_ptr<NSDictionary> attachments_;
    std::weak_ptr<PMTextureChangeDelegate> changeDelegate_;
    std::vector<std::pair<PMContextPool*, PMTextureProxy>> proxies_;
    std::string filename_;
    std::string resourceKey_;
    CGRect roi_ = CGRectMake(0, 0, 1, 1);
    int resizeMode_ = 1;
    bool useRoi_ = false;
};

using PMTextureRef = std::shared_ptr<PMTexture>;
