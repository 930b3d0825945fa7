/*
 * Covers the parts of a texture that need no OpenGL context: accepting pictures, making a preview,
 * placing the picture in a frame, and archiving. The placement tests call PMTexturePlace with
 * plain numbers and check rectangles in frame pixels against rectangles in texels. The archive
 * tests write a texture and read it back, including one with no keys and one attached to itself.
 */
#include "NSBitmapImageRep.h"
#include "NSException.h"
#include "NSImage.h"
#include "NSKeyedArchiver.h"
#include "NSKeyedUnarchiver.h"
#include "NSDictionary.h"
#include "NSString.h"
#include "PMTexture.h"

#include <gtest/gtest.h>

namespace {
void ExpectRect(const CGRect& r, double x, double y, double w, double h) {
    EXPECT_DOUBLE_EQ(r.origin.x, x);
    EXPECT_DOUBLE_EQ(r.origin.y, y);
    EXPECT_DOUBLE_EQ(r.size.width, w);
    EXPECT_DOUBLE_EQ(r.size.height, h);
}

// Counts the calls, so a test can tell one notification from none or several.
struct CountingDelegate : PMTextureChangeDelegate {
    int changes = 0;
    void didChange() override { ++changes; }
};
} // namespace

TEST(PMTexture, DefaultsAndPreview) {
    PMTexture texture(NSBitmapImageRep::alphaFirstBitmap(400, 100));
    EXPECT_EQ(texture.resizeMode(), 1);
    EXPECT_FALSE(texture.useRoi());
    EXPECT_EQ(texture.roi(), CGRectMake(0, 0, 1, 1));
    EXPECT_EQ(texture.imageWidth(), 400);
    EXPECT_DOUBLE_EQ(texture.getNativeImageRatio(), 4.0);
    ASSERT_TRUE(texture.previewImage());
    // The longer side is brought to 128 and the other follows the 4:1 ratio: 100 * 128 / 400 = 32.
    EXPECT_EQ(texture.previewImage()->size(), CGSizeMake(128, 32));
    // Null is turned down with a false result, not an exception, and the picture already set
    // stays.
    EXPECT_FALSE(texture.setImageRep(nullptr));
    EXPECT_EQ(texture.imageWidth(), 400);
}

TEST(PMTexture, RefusesBitmapsItCannotUpload) {
    PMTexture texture;
    auto grey = std::make_shared<NSBitmapImageRep>(16, 16, 8, 1, false, false, NSDeviceWhiteColorSpace, 0);
    // Four 8-bit samples with alpha first, as an upload wants them, but in rows of only 3 * 4 = 12
    // bytes. It is refused all the same, so the pixel layout alone does not decide.
    auto oddRows = std::make_shared<NSBitmapImageRep>(3, 2, 8, 4, true, false, NSCalibratedRGBColorSpace,
                                                      NSAlphaFirstBitmapFormat, 12);
    for (const auto& rep : {grey, oddRows}) {
        try {
            texture.setImageRep(rep);
            ADD_FAILURE() << "accepted a bitmap of " << rep->bitsPerPixel() << " bits a pixel";
        } catch (const NSException& e) {
            EXPECT_EQ(e.name(), "Bad NSBitmapImageRep format, cannot init set PMTexture");
            // The whole message travels in the exception's name and the reason is empty, so code
            // that wants to recognise or show it has to look at the name.
            EXPECT_EQ(e.reason(), "");
        }
    }
    EXPECT_FALSE(texture.imageRep());
}

TEST(PMTexture, ResizeModeTellsTheDelegateWhileItLives) {
    PMTexture texture;
    auto delegate = std::make_shared<CountingDelegate>();
    texture.setChangeDelegate(delegate);
    texture.setResizeMode(2);
    EXPECT_EQ(delegate->changes, 1);
    // This pointer is the delegate's only owner. The texture must not keep it alive, and must
    // notice that it is gone before calling it.
    delegate.reset();
    texture.setResizeMode(0); // the delegate is gone: nothing to tell
    EXPECT_EQ(texture.resizeMode(), 0);
}

// Square picture (64 x 64 texels after the one-texel frame) in a 2:1 frame of 200 x 100.
TEST(PMTexturePlacement, ResizeModesOfASquarePictureInAWideFrame) {
    // Offset skips the one-texel frame and ratio is the picture's size in texels, so texel
    // coordinates for the whole picture run from 1 to 65.
    const double offset[2] = {1, 1}, ratio[2] = {64, 64};
    const CGRect all = CGRectMake(0, 0, 1, 1);
    const CGSize frame = CGSizeMake(200, 100);

    PMTexturePlacement stretch = PMTexturePlace(offset, ratio, false, all, 0, frame);
    ExpectRect(stretch.roiRect, 0, 0, 200, 100);
    ExpectRect(stretch.renderTexCoords, 1, 1, 64, 64);

    PMTexturePlacement fill = PMTexturePlace(offset, ratio, false, all, 1, frame);
    // Filling takes the larger scale, 200 / 64, so the picture becomes 200 x 200 and is centred at
    // (100 - 200) / 2 = -50. The frame shows 100 of those 200 pixels, which is 32 of 64 texels.
    ExpectRect(fill.roiRect, 0, -50, 200, 200);
    ExpectRect(fill.renderTexCoords, 1, 1 + 16, 64, 32); // the middle half of the height

    PMTexturePlacement fit = PMTexturePlace(offset, ratio, false, all, 2, frame);
    ExpectRect(fit.roiRect, 50, 0, 100, 100);
    // Fitting takes the smaller scale, 100 / 64, which leaves 50 pixels free on each side. Those
    // are 32 texels each, so the frame spans 128 texels and starts at 1 - 32, outside the picture.
    ExpectRect(fit.renderTexCoords, 1 - 32, 1, 128, 64);
    ExpectRect(fit.textureRect, 50, 0, 100, 100);
    ExpectRect(fit.textureTexCoords, 1, 1, 64, 64);
}

TEST(PMTexturePlacement, RegionOfInterestCropsAndPlacesTheWholePicture) {
    const double offset[2] = {1, 1}, ratio[2] = {100, 50};
    // The right half, upper half of the picture (y up): texel rows start at the picture's top.
    PMTexturePlacement p = PMTexturePlace(offset, ratio, true, CGRectMake(0.5, 0.5, 0.5, 0.5), 0, CGSizeMake(10, 10));
    // In x the region starts at 1 + 0.5 * 100 = 51. In y it reaches up to 1, the picture's top
    // edge, and since texel rows count from the top it starts at row 1 and takes 0.5 * 50 = 25
    // rows.
    ExpectRect(p.roiTexCoords, 51, 1, 50, 25);
    ExpectRect(p.renderTexCoords, 51, 1, 50, 25);
    ExpectRect(p.roiRect, 0, 0, 10, 10);
    // The region fills the 10 x 10 frame, so the whole picture is 10 / 0.5 = 20 on a side and
    // begins half of that, 10, before the frame's origin.
    ExpectRect(p.textureRect, -10, -10, 20, 20);
}

TEST(PMTexturePlacement, WithoutAContextUsesTheNativeSize) {
    PMTexture texture(NSBitmapImageRep::alphaFirstBitmap(30, 10));
    texture.setResizeMode(0);
    PMTexturePlacement p = texture.placementForRenderSize(CGSizeMake(30, 10), nullptr);
    ExpectRect(p.textureTexCoords, 1, 1, 30, 10);
}

TEST(PMTexture, KeyedArchiveRoundTripAndDefaults) {
    auto texture = std::make_shared<PMTexture>();
    texture->setFilename("face.jpg");
    texture->setResourceKey("r-17");
    texture->setResizeMode(2);
    texture->setUseRoi(true);
    // These fractions are exact in binary, so the comparison after reading can ask for equality.
    texture->setRoi(CGRectMake(0.25, 0.125, 0.5, 0.75));
    texture->setAttachment(NSString::make("note"), "key");
    auto data = NSKeyedArchiver::archivedDataWithRootObject(texture);
    auto copy = std::dynamic_pointer_cast<PMTexture>(NSKeyedUnarchiver::unarchiveObjectWithData(data));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->filename(), "face.jpg");
    EXPECT_EQ(copy->resourceKey(), "r-17");
    EXPECT_EQ(copy->resizeMode(), 2);
    EXPECT_TRUE(copy->useRoi());
    EXPECT_EQ(copy->roi(), CGRectMake(0.25, 0.125, 0.5, 0.75));
    auto note = std::dynamic_pointer_cast<NSString>(copy->attachmentForKey("key"));
    ASSERT_TRUE(note);
    EXPECT_EQ(note->value(), "note");

    // An archive of the class without any of its keys reads as a fresh texture.
    NSKeyedArchiver archiver;
    // Writes a bare NSObject under the texture's class name, so the reader makes a PMTexture and
    // finds none of its keys.
    archiver.setClassNameForClass("PMTexture", "NSObject");
    archiver.encodeObject(std::make_shared<NSObject>(), "root");
    auto bare =
        std::dynamic_pointer_cast<PMTexture>(NSKeyedUnarchiver::unarchiveObjectWithData(archiver.finishEncoding()));
    ASSERT_TRUE(bare);
    // Neither default is zero, so a missing key has to be told apart from a stored 0: mode 0 is a
    // valid choice that stretches, and a zero region would show nothing.
    EXPECT_EQ(bare->resizeMode(), 1);
    EXPECT_FALSE(bare->useRoi());
    EXPECT_EQ(bare->roi(), CGRectMake(0, 0, 1, 1));
    // Without the key there is still a dictionary, an empty one, not null.
    ASSERT_TRUE(bare->attachments());
    EXPECT_EQ(bare->attachments()->count(), 0u);
}

TEST(PMTexture, AnAttachmentThatIsTheTextureItselfDoesNotKeepItAlive) {
    // Set by a caller, and read back from an archive (as a key and as a value): in both cases the texture is
    // freed with its last owner, and while it lives the attachment answers the texture itself.
    std::weak_ptr<PMTexture> set, read;
    // Declared outside the blocks because the archive must outlive the first texture, which has to
    // be freed before the copy is read.
    std::vector<uint8_t> data;
    {
        auto texture = std::make_shared<PMTexture>();
        // An owning reference here would be a cycle, and the count would never reach zero when the
        // block ends.
        texture->setAttachment(texture, "self");
        EXPECT_EQ(texture->attachmentForKey("self"), texture);
        data = NSKeyedArchiver::archivedDataWithRootObject(texture);
        set = texture;
    }
    EXPECT_TRUE(set.expired());
    {
        auto copy = std::dynamic_pointer_cast<PMTexture>(NSKeyedUnarchiver::unarchiveObjectWithData(data));
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->attachmentForKey("self"), copy);
        read = copy;
    }
    EXPECT_TRUE(read.expired());
}
