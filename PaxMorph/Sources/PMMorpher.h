#pragma once
#include "CGGeometry.h"
#include "NSObject.h"
#include "PMLandmark.h"
#include "PMMeshVertices.h"
#include "PMPreparedWarps.h"
#include "VLMorpher.h"

#include <memory>
#include <mutex>
#include <vector>

class GLContext;
class NSBitmapImageRep;
class NSColor;
class PMTexture;

/// The engine's drawing object. Given landmark lists and textures it draws a warp (one picture moved from its
/// source landmarks onto target landmarks) or a morph (several pictures warped onto one common target, each
/// blended with its weight) into the framebuffer bound in an OpenGL context, and reads the result back.
///
/// Each warp pass refills the mesh record from the landmark pairs, meshes and solves it, then draws the
/// textured triangles three times so that only the surface nearest the viewer shows where the warp folds over
/// itself (one pass gives the same pixels when computeMorphRep draws a mesh without any fold). Every OpenGL call
/// runs in the context the caller passes (made current for the call only). Main thread only; the meshes asked for
/// ahead (prepareWarps) are built on threads of their own, each in a record of its own.
class PMMorpher : public NSObject {
public:
    NS_OBJECT_CLASS(PMMorpher, NSObject)

    PMMorpher();
    PMMorpher(const PMMorpher&) = delete;
    PMMorpher& operator=(const PMMorpher&) = delete;

    /// Width and height of the render frame in pixels; 1 x 1 after creation.
    CGSize renderSize() const;
    void setRenderSize(CGSize size);
    bool rendersBackground() const { return rendersBackground_; }
    void setRendersBackground(bool renders) { rendersBackground_ = renders; }
    /// Whether a picture drawn larger than its pixels shows each pixel as a square (the editor panes, as the image
    /// pane shows a picture), rather than blended from pixel centre to pixel centre (exports, the default). A
    /// picture smaller than the frame then stays solid to its edges instead of fading into its transparent border.
    bool magnifiesToWholePixels() const { return magnifiesToWholePixels_; }
    void setMagnifiesToWholePixels(bool whole) { magnifiesToWholePixels_ = whole; }
    /// Whether the caller reads the depth a warp pass leaves (the default). A caller that does not (the editor
    /// panes, which draw on it untested) has a mesh that covers every pixel once drawn in one pass, as the read-back
    /// frame has it, judged on the pixel grid its projection and viewport make: the same pixels as the three passes.
    bool needsMeshDepth() const { return needsMeshDepth_; }
    void setNeedsMeshDepth(bool needs) { needsMeshDepth_ = needs; }
    bool useFanTesselation() const { return useFanTesselation_; }
    void setUseFanTesselation(bool use) { useFanTesselation_ = use; }
    const std::shared_ptr<NSColor>& backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(std::shared_ptr<NSColor> color);

    /// Viewport and projection of the render frame (y grows downwards), identity model-view; with `clear`,
    /// clears colour to (0, 0, 0, 0) and depth. Nothing when the frame is below one pixel.
    void prepareDefaultCoordinateSystem(bool clear, GLContext& context);

    /// One warp pass with weight `alpha`. Raises "Landmark mismatch" when the lists differ in length (also
    /// without a texture); draws nothing without a texture.
    void renderIncrementalWarp(const PMLandmarkList& sources, const PMLandmarkList& targets, float alpha,
                               PMTexture* texture, GLContext& context);
    /// Starts meshing and solving, on threads of their own, the warps of passes to come: picture i moved from
    /// `sources[i]` onto `targets[i]` with `textures[i]`, at the current render size and settings. A later warp
    /// pass with equal landmarks, texture placement, render size and settings draws the mesh built here instead
    /// of building it; the pixels are the same. Warps prepared before and not asked for again are dropped, as are
    /// pairs of lists of different lengths and warps without a texture (their passes raise or draw nothing, as
    /// ever). Loads the textures in `context`.
    void prepareWarps(std::vector<PMLandmarkList> sources, std::vector<PMLandmarkList> targets,
                      const std::vector<PMTexture*>& textures, GLContext& context);
    /// Prepared warps not drawn yet.
    std::size_t preparedWarpCount() const { return prepared_.count(); }
    /// Blending on, one warp pass with weight 1, then the background pass when rendersBackground().
    void renderCompleteWarp(const PMLandmarkList& sources, const PMLandmarkList& targets, PMTexture* texture,
                            GLContext& context);
    /// The last list is the common target; picture i is warped from list i with weight alphas[i]. Raises
    /// "Bad alpha count" or "Bad texture count" unless there is one weight and one texture per other list.
    void renderCompleteMorph(const std::vector<PMLandmarkList>& landmarks, const std::vector<float>& alphas,
                             const std::vector<std::shared_ptr<PMTexture>>& textures, GLContext& context);
    /// Paints the background colour where the drawing is not opaque; alpha becomes the larger of the two.
    void renderBackgroundColor(GLContext& context);

    /// Clears (colour, depth and stencil), draws the complete morph at the render size and reads it back
    /// (format 0: bytes R G B A, 1: A R G B; premultiplied; the bottom of the frame first, which is the picture's
    /// top row). `reuse`, when it has the right layout, receives the pixels instead of a new bitmap. Raises
    /// "Bad Texture or Size" with the reason "width:%d height:%d" when the render frame is below one pixel.
    std::shared_ptr<NSBitmapImageRep> computeMorphRep(const std::vector<PMLandmarkList>& landmarks,
                                                      const std::vector<float>& alphas,
                                                      const std::vector<std::shared_ptr<PMTexture>>& textures,
                                                      GLContext& context, int format = 0,
                                                      std::shared_ptr<NSBitmapImageRep> reuse = nullptr);
    /// computeMorphRep in two halves, for a caller with other work to do while the frame is drawn: the first
    /// clears, issues the drawing and hands it to the OpenGL implementation's own threads without waiting (a
    /// software renderer rasterises in the background); the second waits for it and reads the frame back. Nothing
    /// may draw into the context in between. The halves raise what computeMorphRep raises: the first for the size,
    /// the second for the format.
    void drawMorphFrame(const std::vector<PMLandmarkList>& landmarks, const std::vector<float>& alphas,
                        const std::vector<std::shared_ptr<PMTexture>>& textures, GLContext& context);
    /// With `straight`, the colour is read as drawn, not multiplied by alpha, into a bitmap that says so
    /// (NSAlphaNonpremultipliedBitmapFormat): a picture format of straight colour then keeps every level of it.
    std::shared_ptr<NSBitmapImageRep> readMorphFrame(GLContext& context, int format = 0,
                                                     std::shared_ptr<NSBitmapImageRep> reuse = nullptr,
                                                     bool straight = false);

    /// The mesh record of the last warp pass.
    _VLMorpher* record() const { return record_.get(); }

    void encodeWithCoder(NSCoder& coder) const override;
    void initWithCoder(NSCoder& coder) override;

private:
    /// The three drawing passes of the record's triangles.
    void drawMesh(unsigned textureName, float alpha);
    /// The same picture in one pass, for a mesh that covers no pixel twice.
    void drawMeshOnce(unsigned textureName, float alpha, bool overEmptyFrame);
    /// The mesh's textured triangles (meshVertices_), once, with the state as it is.
    void drawTriangles(unsigned textureName);
    void drawWireframe(float alpha);
    /// The settings a warp pass of `texture` at the current render size builds its mesh with; the texture is
    /// loaded in `context` for its placement.
    PMWarpSettings warpSettings(PMTexture& texture, GLContext& context);

    VLMorpherRecord record_;
    PMPreparedWarps prepared_;
    /// The last mesh's triangles as drawn, made once for all of its passes.
    std::vector<PMMeshVertex> meshVertices_;
    mutable std::mutex sizeMutex_;
    CGSize renderSize_ = CGSizeMake(1, 1);
    std::shared_ptr<NSColor> backgroundColor_;
    float bgColor_[4] = {0, 0, 0, 0};
    bool rendersBackground_ = false;
    bool useFanTesselation_ = false;
    bool magnifiesToWholePixels_ = false;
    bool needsMeshDepth_ = true;
    /// While computeMorphRep draws: the frame, its depth and stencil are the read-back's alone.
    bool drawsOwnFrame_ = false;
    /// While computeMorphRep draws and no picture is in its cleared frame yet.
    bool ownFrameEmpty_ = false;
};

/// The width and height in whole pixels of a render size (truncated).
void PMMorpherFrameSize(CGSize size, int* width, int* height);

/// Texture coordinate of a mesh vertex's source point (render pixels, y down) for the placement the record
/// holds: (sx / W * scale.x + offset.x, (1 - sy / H) * scale.y + offset.y).
void PMMorpherTexCoord(const _VLMorpher* record, const double source[3], double out[2]);
