#include "EGLOffscreenContext.h"
#include "GLContextGuard.h"
#include "GLHeaders.h"
#include "GLOffscreenBuffer.h"
#include "NSBitmapImageRep.h"
#include "NSColor.h"
#include "NSException.h"
#include "NSUserDefaults.h"
#include "PMContextPool.h"
#include "PMMorpher.h"
#include "PMTexture.h"
#include "SolidBitmap.h"
#include "VLCurve.h"
#include "VLDocument.h"
#include "VLDocumentRenderer.h"
#include "VLImageFilter.h"
#include "VLMorphTarget.h"
#include "YKTimeValue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

_YKTimeValue at(double seconds) {
    return YKTimeValueMakeWithSeconds(24000, seconds);
}

// A document of one target morphing a red picture into a blue one over its 5 s, at a 64 x 32 render size.
struct RedToBlue {
    RedToBlue() {
        target = document.selectedMorphTarget();
        // The first picture takes the place of the new target's placeholder, as an import does.
        target->replaceTextureAtIndex(0, std::make_shared<PMTexture>(solidBitmap(16, 8, 255, 0, 0)));
        target->addTexture(std::make_shared<PMTexture>(solidBitmap(16, 8, 0, 0, 255)));
        document.setRenderSize(NSSize{64, 32});
    }
    VLDocument document;
    VLMorphTarget* target = nullptr;
};

// The middle pixel of an A R G B or R G B A frame as R, G, B, A.
std::vector<int> middleRGBA(const NSBitmapImageRep& rep, bool alphaFirst) {
    const uint8_t* p = rep.rowAt(rep.pixelsHigh() / 2) + 4 * (rep.pixelsWide() / 2);
    if (alphaFirst)
        return {p[1], p[2], p[3], p[0]};
    return {p[0], p[1], p[2], p[3]};
}

class ForcedSoftware {
public:
    ForcedSoftware() { NSUserDefaults::standardUserDefaults().setBool(true, "VLForceSoftwareRendering"); }
    ~ForcedSoftware() { NSUserDefaults::standardUserDefaults().removeObjectForKey("VLForceSoftwareRendering"); }
};

} // namespace

TEST(VLDocumentRendering, ContextsJoinTheirPoolsWithTheRendererLimits) {
    VLDocument document;
    EXPECT_EQ(document.maxHardwareRenderSize(), (NSSize{0, 0}));
    document.setUpContexts();
    const auto& software = document.softwareContext();
    const auto& hardware = document.hardwareContext();
    const auto& filter = document.filterContext();
    ASSERT_TRUE(software && hardware && filter);
    EXPECT_EQ(PMContextPool::poolForContext(software.get()), &document.softwarePool());
    EXPECT_EQ(PMContextPool::poolForContext(hardware.get()), &document.hardwarePool());
    EXPECT_EQ(PMContextPool::poolForContext(filter.get()), &document.hardwarePool());
    EXPECT_TRUE(filter->sharesObjectsWith(*hardware));
    EXPECT_FALSE(software->sharesObjectsWith(*hardware));
    EXPECT_TRUE(software->pixelFormat().software);
    EXPECT_FALSE(document.hardwarePixelFormat().software);
    EXPECT_TRUE(document.hardwarePixelFormat().noRecovery);
    EXPECT_TRUE(document.isHardwareContext(hardware.get()));
    EXPECT_TRUE(document.isHardwareContext(filter.get()));
    EXPECT_FALSE(document.isHardwareContext(software.get()));

    GLint maxTexture = 0;
    {
        GLContextGuard guard(*hardware);
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
    }
    EXPECT_EQ(document.maxHardwareRenderSize(), (NSSize{double(maxTexture), double(maxTexture)}));
    EXPECT_GT(document.maxSoftwareRenderSize().width, 0);

    // A second set-up changes nothing.
    document.setUpContexts();
    EXPECT_EQ(document.hardwareContext(), hardware);
}

TEST(VLDocumentRendering, ForcedSoftwareRenderingMakesNoHardwareContext) {
    ForcedSoftware forced;
    VLDocument document;
    document.setUpContexts();
    EXPECT_TRUE(document.forcesSoftware());
    EXPECT_TRUE(document.hardwarePixelFormat().software);
    EXPECT_FALSE(document.isHardwareContext(document.hardwareContext().get()));
    EXPECT_FALSE(document.isHardwareContext(document.softwareContext().get()));
}

TEST(VLDocumentRendering, TheWindowsContextMakerMakesTheHardwareAndFilterContexts) {
    // Contexts of the window's own kind for the hardware context and the filter's; the software one stays ours.
    std::vector<const GLContext*> shareRequests;
    VLDocument document;
    document.setHardwareContextMaker([&](const GLPixelFormat& format, const GLContext* shareWith) {
        shareRequests.push_back(shareWith);
        return EGLOffscreenContext::create(format, shareWith);
    });
    document.setUpContexts();
    ASSERT_EQ(shareRequests.size(), 2u);
    EXPECT_EQ(shareRequests[0], nullptr);
    EXPECT_EQ(shareRequests[1], document.hardwareContext().get());
    EXPECT_TRUE(document.filterContext()->sharesObjectsWith(*document.hardwareContext()));
    EXPECT_TRUE(document.hardwarePool().containsContext(document.filterContext().get()));

    // A maker that makes nothing leaves the document without contexts, as a refused pixel format does.
    VLDocument refused;
    refused.setHardwareContextMaker([](const GLPixelFormat&, const GLContext*) { return nullptr; });
    EXPECT_THROW(refused.setUpContexts(), NSException);
    EXPECT_TRUE(refused.softwarePool().contexts().empty());
    EXPECT_TRUE(refused.hardwarePool().contexts().empty());
}

TEST(VLDocumentRendering, TheCheckerTextureAlternatesSingleGreyPixels) {
    VLDocument document;
    document.setUpContexts();
    const unsigned name = document.transparencyGridTexture();
    ASSERT_NE(name, 0u);
    std::vector<uint8_t> pixels(256 * 256 * 4);
    {
        GLContextGuard guard(*document.hardwareContext());
        glBindTexture(GL_TEXTURE_2D, name);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        GLint wrap = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrap);
        EXPECT_EQ(wrap, GL_REPEAT);
        glBindTexture(GL_TEXTURE_2D, 0);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
    for (int y : {0, 1, 255})
        for (int x : {0, 1, 2, 254, 255}) {
            const uint8_t* p = pixels.data() + (y * 256 + x) * 4;
            const int grey = (x + y) % 2 == 0 ? 160 : 100;
            EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), (std::vector<int>{grey, grey, grey, 255}))
                << x << "," << y;
        }
}

TEST(VLDocumentRendering, TheRenderSizeIsScaledIntoTheContextsSquareLimit) {
    VLDocument document;
    document.setUpContexts();
    document.setMaxHardwareRenderSize(NSSize{512, 512});
    document.setMaxSoftwareRenderSize(NSSize{100, 100});
    const GLContext* hardware = document.hardwareContext().get();
    const GLContext* software = document.softwareContext().get();
    struct Case {
        NSSize renderSize;
        const GLContext* context;
        NSSize expected;
    };
    const Case cases[] = {
        {{800, 400}, hardware, {512, 256}}, {{500, 400}, hardware, {500, 400}}, {{512, 512}, hardware, {512, 512}},
        {{400, 800}, hardware, {256, 512}}, {{800, 400}, software, {100, 50}},  {{300, 700}, software, {300.0 * 100 / 700, 100}},
        {{800, 400}, nullptr, {512, 256}},  // a context of no pool counts as hardware
    };
    for (const Case& c : cases) {
        document.setRenderSize(c.renderSize);
        const NSSize size = document.renderSizeForContext(c.context);
        EXPECT_DOUBLE_EQ(size.width, c.expected.width) << c.renderSize.width << "x" << c.renderSize.height;
        EXPECT_DOUBLE_EQ(size.height, c.expected.height) << c.renderSize.width << "x" << c.renderSize.height;
    }
    // No limit known: the render size as it is.
    document.setMaxHardwareRenderSize(NSSize{0, 0});
    document.setRenderSize(NSSize{5000, 3000});
    EXPECT_EQ(document.renderSizeForContext(hardware), (NSSize{5000, 3000}));
}

TEST(VLDocumentRendering, FramesFollowTheMorphOverTime) {
    RedToBlue fixture;
    VLDocumentRenderer renderer(fixture.document);
    const auto first = renderer.renderFrameAtTime(at(0), NSSize{33, 17});
    ASSERT_TRUE(first);
    // The encoder's layout: alpha first, packed rows, the size asked (odd sides included).
    EXPECT_EQ(first->pixelsWide(), 33);
    EXPECT_EQ(first->pixelsHigh(), 17);
    EXPECT_EQ(first->bytesPerRow(), 33u * 4);
    EXPECT_TRUE(first->hasLayout(33, 17, 8, 4, NSAlphaFirstBitmapFormat, 33 * 4));
    EXPECT_EQ(middleRGBA(*first, true), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(renderer.lastTarget(), fixture.target);

    // The same bitmap is drawn into again; the picture moves from red to blue.
    const auto middle = renderer.renderFrameAtTime(at(2.5), NSSize{33, 17});
    EXPECT_EQ(middle, first);
    const std::vector<int> mixed = middleRGBA(*middle, true);
    EXPECT_GT(mixed[0], 40);
    EXPECT_GT(mixed[2], 40);
    EXPECT_EQ(mixed[3], 255);
    const auto late = renderer.renderFrameAtTime(at(4.99), NSSize{33, 17});
    const std::vector<int> blue = middleRGBA(*late, true);
    EXPECT_LT(blue[0], 5);
    EXPECT_GT(blue[2], 250);

    // Past the last target there is no frame.
    EXPECT_EQ(renderer.renderFrameAtTime(at(5), NSSize{33, 17}), nullptr);
    EXPECT_EQ(renderer.lastTarget(), nullptr);
}

TEST(VLDocumentRendering, FramesAreDrawnOverTheBackgroundWhenTheDocumentUsesOne) {
    VLDocument document;
    auto half = solidBitmap(8, 8, 255, 0, 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            half->rowAt(y)[4 * x] = 0; // transparent picture
    document.selectedMorphTarget()->replaceTextureAtIndex(0, std::make_shared<PMTexture>(half));
    document.setRenderSize(NSSize{8, 8});
    document.setBackgroundColor(NSColor::colorWithDeviceRed(0, 1, 0, 1));
    EXPECT_TRUE(document.backgroundColor()->isCalibrated());
    VLDocumentRenderer renderer(document, false);
    EXPECT_EQ(middleRGBA(*renderer.renderFrameAtTime(at(0), NSSize{8, 8}), true), (std::vector<int>{0, 0, 0, 0}));
    document.setUsesBackgroundColor(true);
    EXPECT_EQ(middleRGBA(*renderer.renderFrameAtTime(at(0), NSSize{8, 8}), true),
              (std::vector<int>{0, 255, 0, 255}));
}

TEST(VLDocumentRendering, StillsFollowTheDocumentsBackgroundNotTheLastDrawing) {
    VLDocument document;
    auto clear = solidBitmap(8, 8, 255, 0, 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            clear->rowAt(y)[4 * x] = 0; // transparent picture
    document.selectedMorphTarget()->replaceTextureAtIndex(0, std::make_shared<PMTexture>(clear));
    document.setRenderSize(NSSize{8, 8});
    document.setBackgroundColor(NSColor::colorWithDeviceRed(0, 1, 0, 1));
    document.setUpContexts();
    // A pane drew last with the background on, but the document does not use one: the still stays clear.
    document.morpher()->setRendersBackground(true);
    EXPECT_EQ(middleRGBA(*document.computePreviewRepWithSize(NSSize{8, 8}, at(0)), false),
              (std::vector<int>{0, 0, 0, 0}));
    // And the other way round.
    document.setUsesBackgroundColor(true);
    document.morpher()->setRendersBackground(false);
    EXPECT_EQ(middleRGBA(*document.computePreviewRepWithSize(NSSize{8, 8}, at(0)), false),
              (std::vector<int>{0, 255, 0, 255}));
}

TEST(VLDocumentRendering, ABadFrameSizeIsRefused) {
    RedToBlue fixture;
    VLDocumentRenderer renderer(fixture.document);
    EXPECT_THROW(renderer.renderFrameAtTime(at(0), NSSize{0, 10}), NSException);
    EXPECT_THROW(renderer.renderFrameAtTime(at(0), NSSize{1e12, 10}), NSException);
    // The renderer still works afterwards.
    EXPECT_TRUE(renderer.renderFrameAtTime(at(0), NSSize{4, 4}));
}

TEST(VLDocumentRendering, StillsComeAtTheSizeAskedWithinTheHardwareLimit) {
    RedToBlue fixture;
    VLDocument& document = fixture.document;
    document.setUpContexts();
    document.setMaxHardwareRenderSize(NSSize{96, 96});
    document.setMaxSoftwareRenderSize(NSSize{40, 40});

    // Within the hardware limit: exactly the size asked, above the render size too.
    auto still = document.computePreviewRepWithSize(NSSize{90, 70}, at(0));
    ASSERT_TRUE(still);
    EXPECT_EQ(still->pixelsWide(), 90);
    EXPECT_EQ(still->pixelsHigh(), 70);
    EXPECT_EQ(middleRGBA(*still, false), (std::vector<int>{255, 0, 0, 255}));

    // Beyond it: the render size scaled into the software limit, whatever was asked.
    still = document.computePreviewRepWithSize(NSSize{100, 100}, at(0));
    ASSERT_TRUE(still);
    EXPECT_EQ(still->pixelsWide(), 40);
    EXPECT_EQ(still->pixelsHigh(), 20);

    document.setEditingTime(at(119.0 / 24));
    still = document.computePreviewRep();
    ASSERT_TRUE(still);
    EXPECT_EQ(still->pixelsWide(), 64);
    EXPECT_GT(middleRGBA(*still, false)[2], 250);

    EXPECT_EQ(document.computePreviewRepWithSize(NSSize{10, 10}, at(6)), nullptr);
}

TEST(VLDocumentRendering, EditorPanesDrawThePreviewAndTheWarpInTheirOwnContexts) {
    RedToBlue fixture;
    VLDocument& document = fixture.document;
    // An editor pane's context, as the window makes it: the hardware format, sharing the hardware context.
    auto pane = EGLOffscreenContext::create(document.hardwarePixelFormat(), document.hardwareContext().get());
    document.hardwarePool().addContext(pane);
    GLOffscreenBuffer buffer(pane, 64, 32);
    auto read = [&] {
        GLContextGuard guard(*pane);
        std::vector<uint8_t> pixel(4);
        glReadPixels(32, 16, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
        return std::vector<int>{pixel[0], pixel[1], pixel[2], pixel[3]};
    };
    // The pane sets up its own view of the frame before asking the document to draw.
    auto clear = [&] {
        {
            GLContextGuard guard(*pane);
            buffer.bind();
        }
        document.morpher()->setRenderSize(CGSize{64, 32});
        document.morpher()->prepareDefaultCoordinateSystem(true, *pane);
    };

    clear();
    document.setEditingTime(at(0));
    document.renderPreviewImageInContext(*pane);
    EXPECT_EQ(read(), (std::vector<int>{255, 0, 0, 255}));
    clear();
    document.setEditingTime(at(119.0 / 24));
    document.renderPreviewImageInContext(*pane);
    EXPECT_GT(read()[2], 250);
    // Past the end nothing is drawn.
    clear();
    document.setEditingTime(at(7));
    document.renderPreviewImageInContext(*pane);
    EXPECT_EQ(read(), (std::vector<int>{0, 0, 0, 0}));

    // The warp is drawn over the picture the other main editor shows; over the first when both show the warp.
    struct Case {
        int32_t editor0, editor1;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {1, VLWarpChannel, {0, 0, 255, 255}},
        {VLWarpChannel, 1, {0, 0, 255, 255}},
        {VLWarpChannel, VLWarpChannel, {255, 0, 0, 255}},
        {0, VLWarpChannel, {255, 0, 0, 255}},
    };
    document.setEditingTime(at(0));
    for (const Case& c : cases) {
        fixture.target->setChannelForEditor(c.editor0, 0);
        fixture.target->setChannelForEditor(c.editor1, 1);
        clear();
        document.renderWarpImageInContext(*pane);
        EXPECT_EQ(read(), c.expected) << c.editor0 << " " << c.editor1;
    }
    EXPECT_EQ(document.textureForWrapChannel(), fixture.target->textures()[0]);
}

// With an image effect the preview shows the frame the export writes, made at the render size through the effect:
// drawn again and again, and at other render sizes, it is the export's frame of that moment.
TEST(VLDocumentRendering, ThePreviewThroughAnEffectShowsTheExportsFrameAtEveryRenderSize) {
    RedToBlue fixture;
    VLDocument& document = fixture.document;
    const auto& names = VLImageFilter::builtinEffectNames();
    const auto negative = std::find(names.begin(), names.end(), "Negative");
    ASSERT_NE(negative, names.end());
    document.filter().setType(VLImageFilter::builtinType);
    document.filter().setBuiltinIndex(int32_t(negative - names.begin()));
    ASSERT_TRUE(document.filter().choosesEffect());
    auto pane = EGLOffscreenContext::create(document.hardwarePixelFormat(), document.hardwareContext().get());
    document.hardwarePool().addContext(pane);
    GLOffscreenBuffer buffer(pane, 64, 32);
    VLDocumentRenderer renderer(document);
    // The middle pixel of the render frame, which the pane shows at its own size from its corner.
    const auto previewMiddle = [&](int width, int height) {
        {
            GLContextGuard guard(*pane);
            buffer.bind();
        }
        document.morpher()->setRenderSize(CGSize{double(width), double(height)});
        document.morpher()->prepareDefaultCoordinateSystem(true, *pane);
        document.renderPreviewImageInContext(*pane);
        GLContextGuard guard(*pane);
        std::vector<uint8_t> pixel(4);
        glReadPixels(width / 2, height / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
        return std::vector<int>{pixel[0], pixel[1], pixel[2], pixel[3]};
    };
    const struct {
        int width, height;
        double seconds;
    } cases[] = {{64, 32, 0}, {64, 32, 2.5}, {64, 32, 0}, {32, 16, 0}, {32, 16, 4.5}, {48, 24, 2.5}, {64, 32, 4.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " at " + std::to_string(c.seconds) +
                     " s");
        document.setRenderSizeIgnoringProportion(c.width, c.height);
        document.setEditingTime(at(c.seconds));
        const auto exported = renderer.renderFrameAtTime(at(c.seconds), NSSize{double(c.width), double(c.height)});
        ASSERT_TRUE(exported);
        const std::vector<int> expected = middleRGBA(*exported, true);
        if (c.seconds == 0)
            EXPECT_EQ(expected, (std::vector<int>{0, 255, 255, 255})) << "red, inverted";
        const std::vector<int> shown = previewMiddle(c.width, c.height);
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_NEAR(shown[i], expected[i], 2) << "channel " << i;
    }
}

// The picture pane has the warp pane's mesh made ahead: the warp pass then draws the same pixels, and nothing is
// prepared again until the model, the editing time or the selection changes.
TEST(VLDocumentRendering, TheEditorPanesMeshesArePreparedAheadOncePerChange) {
    RedToBlue fixture;
    VLDocument& document = fixture.document;
    fixture.target->setChannelForEditor(0, 0);
    fixture.target->setChannelForEditor(VLWarpChannel, 1);
    fixture.target->setChannelForEditor(1, 2);
    const uint64_t square = fixture.target->addSquareWithFrame(NSMakeRect(0.3, 0.3, 0.4, 0.4));
    auto pane = EGLOffscreenContext::create(document.hardwarePixelFormat(), document.hardwareContext().get());
    document.hardwarePool().addContext(pane);
    GLOffscreenBuffer buffer(pane, 64, 32);
    auto draw = [&](void (VLDocument::*pass)(GLContext&)) {
        {
            GLContextGuard guard(*pane);
            buffer.bind();
        }
        document.morpher()->setRenderSize(CGSize{64, 32});
        document.morpher()->prepareDefaultCoordinateSystem(true, *pane);
        (document.*pass)(*pane);
        GLContextGuard guard(*pane);
        std::vector<uint8_t> pixels(64 * 32 * 4);
        glReadPixels(0, 0, 64, 32, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    };
    const auto drawWarp = [&] { return draw(&VLDocument::renderWarpImageInContext); };
    const auto drawPreview = [&] { return draw(&VLDocument::renderPreviewImageInContext); };
    PMMorpher& morpher = *document.morpher();
    const auto before = drawWarp();
    document.prepareEditorMeshesInContext(*pane);
    EXPECT_EQ(morpher.preparedWarpCount(), 0u) << "nothing changed since the warp pass";

    // The curve moves in the warp stack: its mesh is prepared once, taken by the pass, and gives the pixels of a
    // mesh made in the pass.
    const auto curve = fixture.target->curveAtIndex(int64_t(square));
    curve->anchorPoints();
    const float offset[2] = {0.1f, 0.05f};
    curve->translateFromAnchoredBy(offset, fixture.target->stackForChannel(VLWarpChannel), false);
    document.prepareEditorMeshesInContext(*pane);
    EXPECT_EQ(morpher.preparedWarpCount(), 1u);
    document.prepareEditorMeshesInContext(*pane);
    EXPECT_EQ(morpher.preparedWarpCount(), 1u);
    const auto prepared = drawWarp();
    EXPECT_EQ(morpher.preparedWarpCount(), 0u);
    EXPECT_NE(prepared, before) << "the warp follows the curve";
    EXPECT_EQ(drawWarp(), prepared) << "a mesh made in the pass gives the same pixels";

    // With the preview shown, both pictures of the morph are meshed ahead too, and the preview pass takes them
    // with the pixels it draws without them.
    fixture.target->setChannelForEditor(VLPreviewChannel, 2);
    curve->translateFromAnchoredBy(offset, 0, false);
    const auto previewBuilt = drawPreview();
    document.prepareEditorMeshesInContext(*pane);
    EXPECT_EQ(morpher.preparedWarpCount(), 3u);
    EXPECT_EQ(drawPreview(), previewBuilt);
    EXPECT_EQ(morpher.preparedWarpCount(), 1u) << "the warp's mesh waits for the warp pass";
    drawWarp();
    EXPECT_EQ(morpher.preparedWarpCount(), 0u);

    // Without an editor showing the warp or the preview nothing is prepared.
    fixture.target->setChannelForEditor(1, 1);
    fixture.target->setChannelForEditor(1, 2);
    document.setEditingTime(at(1));
    document.prepareEditorMeshesInContext(*pane);
    EXPECT_EQ(morpher.preparedWarpCount(), 0u);
}
