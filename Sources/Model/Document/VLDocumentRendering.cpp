// The document's OpenGL contexts and the drawing entry points of the editor panes and the still image.
#include "VLDocument.h"

#include "EGLOffscreenContext.h"
#include "GLContextGuard.h"
#include "GLHeaders.h"
#include "GLOffscreenBuffer.h"
#include "GLReadBack.h"
#include "NSBitmapImageRep.h"
#include "NSColor.h"
#include "NSException.h"
#include "NSUserDefaults.h"
#include "PMMorpher.h"
#include "VLDocumentContexts.h"
#include "VLImageFilter.h"
#include "VLMorphTarget.h"
#include "VLStack.h"
#include "VLTextureTime.h"
#include "YKDebug.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

constexpr const char* BadRendererAttributes = "bad software renderer attributes";
constexpr int CheckerSide = 256;

GLPixelFormat softwarePixelFormat() {
    return GLPixelFormat::fromAttributes({GLPFAColorSize, 24, GLPFAAlphaSize, 8, GLPFADepthSize, 32,
                                          GLPFAClosestPolicy, GLPFARendererID, GLRendererGenericFloatID, 0});
}

GLPixelFormat hardwarePixelFormatList() {
    return GLPixelFormat::fromAttributes({GLPFANoRecovery, GLPFAColorSize, 24, GLPFAAlphaSize, 8, GLPFADepthSize, 32, 0});
}

std::shared_ptr<GLContext> makeContext(const GLPixelFormat& format, const GLContext* shareWith,
                                       const VLDocument::ContextMaker& maker = nullptr) {
    try {
        if (maker) {
            if (auto made = maker(format, shareWith))
                return made;
            NSException::raise("OpenGL context unavailable", "no context was made");
        }
        return EGLOffscreenContext::create(format, shareWith);
    } catch (const NSException& error) {
        YKLogError("Cannot make an OpenGL context: {} {}", error.name(), error.reason());
        NSException::raise(BadRendererAttributes);
    }
}

int maxTextureSizeOf(GLContext& context) {
    GLContextGuard guard(context);
    GLint size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    return size;
}

unsigned makeTransparencyGridTexture(GLContext& context) {
    GLContextGuard guard(context);
    GLuint name = 0;
    glGenTextures(1, &name);
    if (name == 0)
        return 0;
    const auto pixels = VLTransparencyGridPixels();
    // A two-dimensional texture, not a rectangle one: OpenGL refuses the repeat wrap on rectangle textures, and
    // the checker is meant to be drawn repeated (texture coordinates in units of 256 pixels).
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, CheckerSide, CheckerSide, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.get());
    glBindTexture(GL_TEXTURE_2D, 0);
    return name;
}

int wholePixels(double side) {
    // Sides beyond the int range are refused by the buffer like any other oversized side.
    if (!(side >= 0))
        return 0;
    return side >= 2147483647.0 ? 2147483647 : static_cast<int>(side);
}

} // namespace

// ---- the contexts' record ---------------------------------------------------------------------------------------

VLDocumentContexts::VLDocumentContexts() = default;

VLDocumentContexts::~VLDocumentContexts() {
    if (hardwareContext) {
        GLContextGuard guard(*hardwareContext);
        for (unsigned* texture : {&transparencyGridTexture, &effectTexture})
            if (*texture != 0)
                glDeleteTextures(1, texture);
    }
    softwareBuffer.reset();
    hardwareBuffer.reset();
    effectBuffer.reset();
}

NSSize VLRenderSizeWithinLimit(NSSize size, double limit) {
    if (limit <= 0 || (size.width <= limit && size.height <= limit))
        return size;
    const double longer = std::max(size.width, size.height);
    return NSSize{size.width * limit / longer, size.height * limit / longer};
}

std::unique_ptr<unsigned char[]> VLTransparencyGridPixels() {
    auto pixels = std::make_unique<unsigned char[]>(size_t(CheckerSide) * CheckerSide * 4);
    for (int y = 0; y < CheckerSide; ++y)
        for (int x = 0; x < CheckerSide; ++x) {
            unsigned char* p = pixels.get() + (size_t(y) * CheckerSide + x) * 4;
            const unsigned char grey = (x + y) % 2 == 0 ? 160 : 100;
            p[0] = p[1] = p[2] = grey;
            p[3] = 255;
        }
    return pixels;
}

// ---- set-up --------------------------------------------------------------------------------------------------

void VLDocument::setUpContexts() {
    VLDocumentContexts& c = *contexts_;
    if (c.isSetUp)
        return;
    forcesSoftware_ = NSUserDefaults::standardUserDefaults().boolForKey("VLForceSoftwareRendering");
    try {
        c.softwareContext = makeContext(softwarePixelFormat(), nullptr);
        c.softwarePool.addContext(c.softwareContext);
        const int software = maxTextureSizeOf(*c.softwareContext);
        c.maxSoftwareRenderSize = NSSize{double(software), double(software)};

        c.hardwarePixelFormat = forcesSoftware_ ? softwarePixelFormat() : hardwarePixelFormatList();
        c.hardwareContext = makeContext(c.hardwarePixelFormat, nullptr, c.hardwareContextMaker);
        c.hardwarePool.addContext(c.hardwareContext);
        c.filterContext = makeContext(c.hardwarePixelFormat, c.hardwareContext.get(), c.hardwareContextMaker);
        c.hardwarePool.addContext(c.filterContext);
        const int hardware = maxTextureSizeOf(*c.hardwareContext);
        c.maxHardwareRenderSize = NSSize{double(hardware), double(hardware)};
        c.transparencyGridTexture = makeTransparencyGridTexture(*c.hardwareContext);
    } catch (...) {
        // A half-made set-up would leave contexts nobody can use: the document stays without any.
        for (const auto& context : {c.softwareContext, c.hardwareContext, c.filterContext})
            if (context) {
                c.softwarePool.removeContext(context.get());
                c.hardwarePool.removeContext(context.get());
            }
        c.softwareContext.reset();
        c.hardwareContext.reset();
        c.filterContext.reset();
        c.maxSoftwareRenderSize = c.maxHardwareRenderSize = NSSize{};
        throw;
    }
    c.isSetUp = true;
}

void VLDocument::setHardwareContextMaker(ContextMaker maker) {
    contexts_->hardwareContextMaker = std::move(maker);
}

const std::shared_ptr<GLContext>& VLDocument::softwareContext() {
    setUpContexts();
    return contexts_->softwareContext;
}

const std::shared_ptr<GLContext>& VLDocument::hardwareContext() {
    setUpContexts();
    return contexts_->hardwareContext;
}

const std::shared_ptr<GLContext>& VLDocument::filterContext() {
    setUpContexts();
    return contexts_->filterContext;
}

const GLPixelFormat& VLDocument::hardwarePixelFormat() {
    setUpContexts();
    return contexts_->hardwarePixelFormat;
}

PMContextPool& VLDocument::softwarePool() const {
    return contexts_->softwarePool;
}

PMContextPool& VLDocument::hardwarePool() const {
    return contexts_->hardwarePool;
}

NSSize VLDocument::maxSoftwareRenderSize() const {
    return contexts_->maxSoftwareRenderSize;
}

NSSize VLDocument::maxHardwareRenderSize() const {
    return contexts_->maxHardwareRenderSize;
}

void VLDocument::setMaxSoftwareRenderSize(NSSize size) {
    contexts_->maxSoftwareRenderSize = size;
}

void VLDocument::setMaxHardwareRenderSize(NSSize size) {
    contexts_->maxHardwareRenderSize = size;
}

unsigned VLDocument::transparencyGridTexture() const {
    return contexts_->transparencyGridTexture;
}

// ---- sizes -----------------------------------------------------------------------------------------------------

NSSize VLDocument::renderSizeForContext(const GLContext* context) const {
    const VLDocumentContexts& c = *contexts_;
    const NSSize limit = PMContextPool::poolForContext(context) == &c.softwarePool ? c.maxSoftwareRenderSize
                                                                                   : c.maxHardwareRenderSize;
    return VLRenderSizeWithinLimit(renderSize(), std::min(limit.width, limit.height));
}

bool VLDocument::isHardwareContext(const GLContext* context) const {
    if (forcesSoftware_)
        return false;
    return PMContextPool::poolForContext(context) == &contexts_->hardwarePool;
}

namespace {

GLContext& attachBuffer(const std::shared_ptr<GLContext>& context, std::unique_ptr<GLOffscreenBuffer>& buffer,
                        NSSize size) {
    const int width = wholePixels(size.width);
    const int height = wholePixels(size.height);
    if (!buffer || buffer->width() != width || buffer->height() != height) {
        // Drop the old frame first: two full-size buffers at once may not fit.
        buffer.reset();
        buffer = std::make_unique<GLOffscreenBuffer>(context, width, height);
    }
    GLContextGuard guard(*context);
    buffer->bind();
    return *context;
}

} // namespace

GLContext& VLDocument::prepareSoftwareContextForSize(NSSize size) {
    setUpContexts();
    return attachBuffer(contexts_->softwareContext, contexts_->softwareBuffer, size);
}

GLContext& VLDocument::prepareHardwareContextForSize(NSSize size) {
    setUpContexts();
    return attachBuffer(contexts_->hardwareContext, contexts_->hardwareBuffer, size);
}

// ---- drawing ---------------------------------------------------------------------------------------------------

std::shared_ptr<PMTexture> VLDocument::textureForWrapChannel() const {
    return selectedMorphTarget_ ? selectedMorphTarget_->textureForChannel(0) : nullptr;
}

namespace {

/// What a warp pass draws: the picture and its curves' landmarks in its own stack and in the warp stack.
struct WarpPassInputs {
    PMLandmarkList sources;
    PMLandmarkList targets;
    std::shared_ptr<PMTexture> texture;
};

/// The selected target's warp at the editing time (and a movie picture set to its frame there); nothing
/// without a selected target.
std::optional<WarpPassInputs> warpPassInputs(VLDocument& document, GLContext& context) {
    VLMorphTarget* target = document.selectedMorphTarget();
    if (!target)
        return std::nullopt;
    // The warp is shown over the picture the other main editor shows, or over the first one: also when the other
    // shows the preview, which has no stack (its -1 would index the points' tracks).
    const int32_t first = target->channelForEditor(0);
    const int32_t second = target->channelForEditor(1);
    int32_t channel = 0;
    if (first == VLWarpChannel && second != VLWarpChannel)
        channel = second;
    else if (second == VLWarpChannel && first != VLWarpChannel)
        channel = first;
    if (!target->textureForChannel(channel))
        channel = 0;
    const int64_t stack = target->stackForChannel(channel);
    WarpPassInputs inputs;
    inputs.texture = target->textureForChannel(channel);
    const _YKTimeValue time = document.editingTime();
    // A movie shows the frame of the editing time here too, as it does in the preview.
    if (inputs.texture && stack >= 0) {
        const _YKTimeValue clamped =
            YKTimeValueMin(target->endTime(), YKTimeValueMax(target->startTime(), time));
        if (VLStack* own = target->stackAtIndex(static_cast<uint64_t>(stack)))
            VLSetTextureTimeForStack(*inputs.texture, *own, clamped);
    }
    const auto curves = target->activeCurvesForTime(time, stack, stack, stack);
    inputs.sources = target->sourceLandmarksForCurves(curves, time, stack, &context);
    inputs.targets =
        target->sourceLandmarksForCurves(curves, time, target->stackForChannel(VLWarpChannel), &context);
    return inputs;
}

/// Draws the texture's `width` x `height` pixels (the picture's top row first) over the render frame (0, 0) to
/// `size` of the current projection, as they are: a frame the image effect ran on, which the pane shows scaled.
void drawFrameTexture(unsigned texture, int width, int height, NSSize size) {
    glPushAttrib(GL_ENABLE_BIT | GL_TEXTURE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_CURRENT_BIT);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_TEXTURE_RECTANGLE);
    glBindTexture(GL_TEXTURE_RECTANGLE, texture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glColor4f(1, 1, 1, 1);
    // Texel rows count from the picture's top row, render y goes up: the first row lands at the top.
    const double w = std::trunc(size.width), h = std::trunc(size.height);
    glBegin(GL_QUADS);
    glTexCoord2d(0, height);
    glVertex3d(0, 0, 0);
    glTexCoord2d(width, height);
    glVertex3d(w, 0, 0);
    glTexCoord2d(width, 0);
    glVertex3d(w, h, 0);
    glTexCoord2d(0, 0);
    glVertex3d(0, h, 0);
    glEnd();
    glPopAttrib();
}

/// Loads `pixels` (R G B A, straight colour, rows packed) into the rectangle texture `texture`, made on first use,
/// smoothed when scaled. Its storage is made again only when the frame's size changes: the preview loads a frame
/// on every drawing.
void loadFrameTexture(unsigned& texture, int width, int height, const std::uint8_t* pixels) {
    if (texture == 0)
        glGenTextures(1, &texture);
    glPushAttrib(GL_TEXTURE_BIT);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glBindTexture(GL_TEXTURE_RECTANGLE, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    GLint storedWidth = 0, storedHeight = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_RECTANGLE, 0, GL_TEXTURE_WIDTH, &storedWidth);
    glGetTexLevelParameteriv(GL_TEXTURE_RECTANGLE, 0, GL_TEXTURE_HEIGHT, &storedHeight);
    if (storedWidth == width && storedHeight == height)
        glTexSubImage2D(GL_TEXTURE_RECTANGLE, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    else
        glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glPopClientAttrib();
    glPopAttrib();
}

} // namespace

VLDocument::MeshState VLDocument::currentMeshState(GLContext& context) {
    const NSSize size = renderSizeForContext(&context);
    return {modelGeneration_, editingTime_.timeValue, editingTime_.timeScale, editingTime_.special,
            selectedMorphTarget_, size.width, size.height};
}

void VLDocument::prepareEditorMeshesInContext(GLContext& context) {
    VLMorphTarget* selected = selectedMorphTarget_;
    const bool showsWarp = selected && (selected->channelForEditor(0) == VLWarpChannel ||
                                        selected->channelForEditor(1) == VLWarpChannel);
    // Without a selected target every pane shows the preview.
    bool showsPreview = !selected;
    for (int32_t editor = 0; selected && editor < 3; ++editor)
        showsPreview = showsPreview || selected->channelForEditor(editor) == VLPreviewChannel;
    if (!showsWarp && !showsPreview)
        return;
    const MeshState state = currentMeshState(context);
    if (lastMeshState_ == state)
        return;
    lastMeshState_ = state;
    // A failure here is met again by the passes, which report it where they always did.
    try {
        std::vector<PMLandmarkList> sources, targets;
        std::vector<PMTexture*> textures;
        std::optional<WarpPassInputs> warp;
        if (showsWarp && (warp = warpPassInputs(*this, context)) && warp->texture) {
            sources.push_back(std::move(warp->sources));
            targets.push_back(std::move(warp->targets));
            textures.push_back(warp->texture.get());
        }
        // Each picture of the morph is warped onto the last landmark list.
        VLRenderData morph;
        if (showsPreview) {
            if (VLMorphTarget* target = morphTargetForTime(editingTime_)) {
                morph = target->getRenderDataForTime(editingTime_, &context);
                for (std::size_t i = 0; i + 1 < morph.landmarks.size() && i < morph.textures.size(); ++i) {
                    sources.push_back(std::move(morph.landmarks[i]));
                    targets.push_back(morph.landmarks.back());
                    textures.push_back(morph.textures[i].get());
                }
            }
        }
        if (textures.empty())
            return;
        morpher_->setRenderSize(CGSize{state.renderWidth, state.renderHeight});
        morpher_->prepareWarps(std::move(sources), std::move(targets), textures, context);
    } catch (const std::exception& e) {
        YKLogVerbose("The editor panes' meshes were not prepared: {}", e.what());
    }
}

namespace {
/// While a pane draws through the morpher: pictures magnified show their pixels as squares, as the image pane
/// shows them (a picture of one pixel is one solid square, not a blob fading into its transparent border), and
/// a mesh that covers every pixel once is drawn in one pass (the pane draws on the mesh without its depth).
/// Exports, stills and the effect's frames draw as before.
class PaneDrawing {
public:
    explicit PaneDrawing(PMMorpher& morpher) : morpher_(morpher) {
        morpher_.setMagnifiesToWholePixels(true);
        morpher_.setNeedsMeshDepth(false);
    }
    ~PaneDrawing() {
        morpher_.setMagnifiesToWholePixels(false);
        morpher_.setNeedsMeshDepth(true);
    }
    PaneDrawing(const PaneDrawing&) = delete;
    PaneDrawing& operator=(const PaneDrawing&) = delete;

private:
    PMMorpher& morpher_;
};
} // namespace

void VLDocument::renderWarpImageInContext(GLContext& context) {
    morpher_->setRendersBackground(usesBackgroundColor_);
    morpher_->setBackgroundColor(backgroundColor_);
    const std::optional<WarpPassInputs> inputs = warpPassInputs(*this, context);
    if (!inputs)
        return;
    const MeshState state = currentMeshState(context);
    lastMeshState_ = state;
    morpher_->setRenderSize(CGSize{state.renderWidth, state.renderHeight});
    const PaneDrawing paneDrawing(*morpher_);
    morpher_->renderCompleteWarp(inputs->sources, inputs->targets, inputs->texture.get(), context);
}

void VLDocument::renderPreviewImageInContext(GLContext& context) {
    VLMorphTarget* target = morphTargetForTime(editingTime_);
    morpher_->setRendersBackground(usesBackgroundColor_);
    morpher_->setBackgroundColor(backgroundColor_);
    if (!target)
        return;
    const NSSize size = renderSizeForContext(&context);
    if (filter_->choosesEffect() && drawFrameThroughEffect(*target, size, context))
        return;
    const VLRenderData data = target->getRenderDataForTime(editingTime_, &context);
    morpher_->setRenderSize(CGSize{size.width, size.height});
    const PaneDrawing paneDrawing(*morpher_);
    morpher_->renderCompleteMorph(data.landmarks, data.alphas, data.textures, context);
}

bool VLDocument::drawFrameThroughEffect(VLMorphTarget& target, NSSize size, GLContext& pane) {
    VLDocumentContexts& c = *contexts_;
    int width = 0, height = 0;
    PMMorpherFrameSize(CGSize{size.width, size.height}, &width, &height);
    try {
        setUpContexts();
        // In the filter context, which shares the panes' textures: an export or a still in the other contexts
        // keeps its frame.
        GLContext& frame = attachBuffer(c.filterContext, c.effectBuffer, NSSize{double(width), double(height)});
        morpher_->setRenderSize(CGSize{size.width, size.height});
        const VLRenderData data = target.getRenderDataForTime(editingTime_, &frame);
        morpher_->drawMorphFrame(data.landmarks, data.alphas, data.textures, frame);
        const std::size_t rowBytes = 4 * std::size_t(width);
        c.effectPixels.resize(rowBytes * std::size_t(height));
        {
            GLContextGuard guard(frame);
            GLReadPixelsAsStored(width, height, c.effectPixels.data());
        }
        // As stored, the frame's first row is the picture's top row, as in the frames the export reads back.
        const YKPixelLayout straightRGBA{4, 8, 0, 1, 2, 3, false};
        filter_->applyToPixels(c.effectPixels.data(), rowBytes, width, height, straightRGBA, false,
                               YKTimeValueGetSeconds(editingTime_));
    } catch (const std::exception& e) {
        YKLogVerbose("The preview is drawn without its image effect: {}", e.what());
        return false;
    }
    GLContextGuard guard(pane);
    loadFrameTexture(c.effectTexture, width, height, c.effectPixels.data());
    drawFrameTexture(c.effectTexture, width, height, size);
    return true;
}

std::shared_ptr<NSBitmapImageRep> VLDocument::computePreviewRepWithSize(NSSize size, _YKTimeValue time) {
    VLMorphTarget* target = morphTargetForTime(time);
    // The still follows the document's own background choice, not whatever the last pane drawing left.
    morpher_->setRendersBackground(usesBackgroundColor_);
    morpher_->setBackgroundColor(backgroundColor_);
    if (!target)
        return nullptr;
    setUpContexts();
    const VLDocumentContexts& c = *contexts_;
    if (size.width > c.maxHardwareRenderSize.width || size.height > c.maxHardwareRenderSize.height) {
        YKLogVerbose("Reverting to software fallback, rendersize too big");
        size = renderSizeForContext(c.softwareContext.get());
    }
    GLContext& context = prepareSoftwareContextForSize(size);
    morpher_->setRenderSize(CGSize{size.width, size.height});
    const VLRenderData data = target->getRenderDataForTime(time, &context);
    std::shared_ptr<NSBitmapImageRep> still =
        morpher_->computeMorphRep(data.landmarks, data.alphas, data.textures, context);
    if (still)
        filter_->applyToFrame(*still, YKTimeValueGetSeconds(time));
    return still;
}

std::shared_ptr<NSBitmapImageRep> VLDocument::computePreviewRep() {
    return computePreviewRepWithSize(renderSize(), editingTime_);
}
