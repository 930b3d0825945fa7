/*
 * Round-trips document archives in memory and feeds the decoder bad input, checking what comes
 * back or how the refusal is worded. The format version is an argument to the decoder, not
 * something it takes from the bytes, so one archive can be read as several versions. Bad input is
 * built by filling a raw dictionary with chosen keys and archiving it, and the resulting exception
 * is reduced to its reason text for a substring search. The last test works on seed files on disk,
 * which need a data folder named by the environment.
 */
#include "VLDocumentArchive.h"

#include "LegacyDocumentArchive.h"

#include "NSArchiver.h"
#include "NSArray.h"
#include "NSColor.h"
#include "NSData.h"
#include "NSDictionary.h"
#include "NSException.h"
#include "NSKeyedArchiver.h"
#include "NSNumber.h"
#include "NSString.h"
#include "NSUndoManager.h"
#include "PMMorpher.h"
#include "PMTexture.h"
#include "VLCurve.h"
#include "VLDocument.h"
#include "VLDocumentPackageLayout.h"
#include "VLLayer.h"
#include "VLMorphTarget.h"
#include "YKResource.h"
#include "YKTimebase.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

namespace fs = std::filesystem;

namespace {

// Returns the reason so that callers can search it for the words they expect. The name check does
// not stop the function, so a wrong exception name is reported and the reason still comes back.
// When decoding succeeds, the failure is recorded here and the empty result makes the caller's
// search fail too.
std::string packageError(const std::vector<uint8_t>& bytes, int32_t version) {
    try {
        VLDecodeDocumentArchive(bytes, version);
    } catch (const NSException& e) {
        EXPECT_EQ(e.name(), VLDocumentPackageException) << e.what();
        return e.reason();
    }
    ADD_FAILURE() << "no error raised";
    return {};
}

// Skips the document writer on purpose: fill may store keys of the wrong type or leave keys out,
// and the result is still a well-formed keyed archive with a dictionary as its root.
std::vector<uint8_t> keyedDictionary(const std::function<void(NSDictionary&)>& fill) {
    auto root = NSDictionary::make();
    fill(*root);
    return NSKeyedArchiver::archivedDataWithRootObject(root);
}

TEST(VLDocumentArchive, TheDocumentsSettingsComeBackAsWritten) {
    VLDocumentArchiveContents written;
    written.hasMorphTargets = true;
    written.backgroundColor = NSColor::colorWithCalibratedRed(0.25, 0.5, 0.75, 1);
    written.morpher = std::make_shared<PMMorpher>();
    written.renderWidth = 1920;
    written.renderHeight = 1080;
    written.usesBackgroundColor = true;
    written.copyMoviesIntoDocument = true;
    auto picture = YKResource::resource();
    picture->setStorageType(YKResource::YKResourceStorageInternal);
    picture->setInternalFilename("Image1.tiff");
    auto movie = YKResource::resource();
    movie->setSourceFilename("/films/a.mov");
    // The map key is the internal file name for a picture kept in the document and the source path
    // for a movie left outside it. The lookups below use the same strings.
    written.resources = {{"Image1.tiff", picture}, {"/films/a.mov", movie}};
    // Neither 30000/1001 nor its inverse has a finite binary form, so the comparison at the end
    // asks for the period back as a ratio.
    written.renderTimebase = YKTimebase::timebaseWithPeriod(YKTimeValueMake(30000, 1001));

    const VLDocumentArchiveContents read = VLDecodeDocumentArchive(VLEncodeDocumentArchive(written), 5);
    EXPECT_TRUE(read.hasMorphTargets);
    // The flag is set while the list is empty: a stored empty list has to read differently from a
    // key that is absent.
    EXPECT_TRUE(read.morphTargets.empty());
    ASSERT_TRUE(read.backgroundColor);
    EXPECT_DOUBLE_EQ(read.backgroundColor->blueComponent(), 0.75);
    EXPECT_TRUE(read.morpher);
    EXPECT_EQ(read.renderWidth, 1920);
    EXPECT_EQ(read.renderHeight, 1080);
    // Comparing with a filled optional asks for both presence and the value true.
    EXPECT_EQ(read.usesBackgroundColor, std::optional<bool>(true));
    EXPECT_TRUE(read.copyMoviesIntoDocument);
    ASSERT_EQ(read.resources.size(), 2u);
    EXPECT_EQ(read.resourceForKey("Image1.tiff")->internalFilename(), "Image1.tiff");
    EXPECT_EQ(read.resourceForKey("/films/a.mov")->sourceFilename(), "/films/a.mov");
    EXPECT_FALSE(read.resourceForKey("Image2.tiff"));
    ASSERT_TRUE(read.renderTimebase);
    EXPECT_TRUE(YKT_EQ(read.renderTimebase->period(), YKTimeValueMake(30000, 1001)));
}

// One set of bytes is read as versions 3, 4 and 5. Version 3 ignores both keys tested, version 4
// starts to honour Morpher, and version 5 starts to honour CopyMoviesIntoDocument.
TEST(VLDocumentArchive, OlderVersionsIgnoreTheKeysTheyDidNotHave) {
    const auto bytes = keyedDictionary([](NSDictionary& root) {
        root.setObject(std::make_shared<PMMorpher>(), "Morpher");
        root.setObject(NSDictionary::make(), "Resources");
        root.setObject(NSNumber::numberWithBool(true), "CopyMoviesIntoDocument");
    });
    const auto v3 = VLDecodeDocumentArchive(bytes, 3);
    EXPECT_FALSE(v3.morpher);
    EXPECT_FALSE(v3.copyMoviesIntoDocument);
    // Neither this key nor the background flag is in the bytes, so these two lines check what an
    // absent key gives rather than the version rule.
    EXPECT_FALSE(v3.hasMorphTargets);
    EXPECT_FALSE(v3.usesBackgroundColor);
    EXPECT_TRUE(VLDecodeDocumentArchive(bytes, 4).morpher);
    EXPECT_TRUE(VLDecodeDocumentArchive(bytes, 5).copyMoviesIntoDocument);
}

TEST(VLDocumentArchive, DamagedArchivesAreRefusedWithTheKeyNamed) {
    // One bad input per row, with the label printed on failure and the words its reason must
    // contain. The first row has a valid binary property list header followed by junk, so
    // recognising the header is not enough. The height of 1 << 40 has 32 zero low bits: cut to 32
    // bits before the range check, it would pass as 0.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* reasonPart;
    } cases[] = {
        {"not an archive", {'b', 'p', 'l', 'i', 's', 't', '0', '0', 1, 2, 3}, "damaged"},
        {"a root that is not a dictionary", NSKeyedArchiver::archivedDataWithRootObject(NSString::make("x")),
         "root is not a dictionary"},
        {"targets that are not a list",
         keyedDictionary([](NSDictionary& r) { r.setObject(NSString::make("x"), "MorphTargets"); }), "MorphTargets"},
        {"targets that are not targets",
         keyedDictionary([](NSDictionary& r) { r.setObject(NSArray::make({NSNumber::numberWithInt(1)}), "MorphTargets"); }),
         "not a morph target"},
        {"a colour that is not a colour",
         keyedDictionary([](NSDictionary& r) { r.setObject(NSNumber::numberWithInt(1), "BackgroundColor"); }),
         "BackgroundColor"},
        {"a negative width",
         keyedDictionary([](NSDictionary& r) { r.setObject(NSNumber::numberWithInt(-4), "RenderWidth"); }), "RenderWidth"},
        {"a height past any screen",
         keyedDictionary([](NSDictionary& r) { r.setObject(NSNumber::numberWithLongLong(1ll << 40), "RenderHeight"); }),
         "RenderHeight"},
        {"a width that is text",
         keyedDictionary([](NSDictionary& r) { r.setObject(NSString::make("640"), "RenderWidth"); }), "RenderWidth"},
        {"resources that are a list",
         keyedDictionary([](NSDictionary& r) { r.setObject(NSArray::make(), "Resources"); }), "Resources"},
        {"a resource that is text",
         keyedDictionary([](NSDictionary& r) {
             // The outer value is a proper dictionary here, so the decoder has to look at the
             // entries to refuse it. The reason still names the outer key.
             auto resources = NSDictionary::make();
             resources->setObject(NSString::make("Image1.tiff"), "Image1.tiff");
             r.setObject(resources, "Resources");
         }),
         "Resources"},
        {"a timebase that is not data",
         keyedDictionary([](NSDictionary& r) { r.setObject(NSString::make("1/24"), "RenderTimebaseData"); }),
         "RenderTimebaseData"},
        {"timebase data that is not an archive",
         keyedDictionary([](NSDictionary& r) { r.setObject(NSData::make({1, 2, 3}), "RenderTimebaseData"); }),
         "damaged"},
    };
    // Reading as version 5 keeps the newer keys in play, since an older version might ignore the
    // key under test. The last row nests an archive inside data, and its reason speaks of damage
    // instead of naming the key.
    for (const Case& c : cases) {
        const std::string reason = packageError(c.bytes, 5);
        EXPECT_NE(reason.find(c.reasonPart), std::string::npos) << c.what << ": " << reason;
    }
    // Versions 6 and 0 lie just outside the readable range of 1 to 5. The bytes are empty as well,
    // yet the reason must be about the version and not about damage.
    EXPECT_NE(packageError({}, 6).find("cannot be read"), std::string::npos);
    EXPECT_NE(packageError({}, 0).find("cannot be read"), std::string::npos);
}

// Unreadable curves do not fail the whole document: decoding returns the layers, leaves hasCurves
// false and adds one message to skipped.
TEST(VLDocumentArchive, FirstVersionCurvesThatCannotBeReadLeaveTheLayersAndSaySo) {
    const auto read = VLDecodeDocumentArchive(legacyDocumentArchive(true), 1);
    ASSERT_TRUE(read.hasLayers);
    ASSERT_EQ(read.layers.size(), 1u);
    EXPECT_EQ(read.layers[0]->name(), "Eyes");
    EXPECT_FALSE(read.hasCurves);
    ASSERT_EQ(read.skipped.size(), 1u);
    EXPECT_NE(read.skipped[0].find("curves"), std::string::npos);

    // The same archive built without curves reports nothing skipped, which ties the message above
    // to the curves.
    const auto withoutCurves = VLDecodeDocumentArchive(legacyDocumentArchive(false), 1);
    EXPECT_TRUE(withoutCurves.hasLayers);
    EXPECT_TRUE(withoutCurves.skipped.empty());
}

TEST(VLDocumentArchive, ATruncatedFirstVersionArchiveIsRefused) {
    auto bytes = legacyDocumentArchive(true);
    // Cutting the tail breaks the archive itself, so decoding throws here instead of returning a
    // partial result. The archive must be longer than 12 bytes for the subtraction to hold.
    bytes.resize(bytes.size() - 12);
    EXPECT_NE(packageError(bytes, 1).find("damaged"), std::string::npos);
}

} // namespace

namespace {

/// The seeds of the document_archive fuzz target: a version byte (1 + byte % 5 is the version read), then the
/// archive as our writers make it. With VELORA_WRITE_FUZZ_SEEDS set the test writes them afresh.
TEST(VLDocumentArchive, FuzzSeedsReadBack) {
    VLDocumentArchiveContents settings;
    settings.hasMorphTargets = true;
    settings.renderWidth = 640;
    settings.renderHeight = 480;
    auto picture = YKResource::resource();
    picture->setStorageType(YKResource::YKResourceStorageInternal);
    picture->setInternalFilename("Image1.tiff");
    settings.resources = {{"Image1.tiff", picture}};
    settings.renderTimebase = YKTimebase::timebaseWithPeriod(YKTimeValueMake(24000, 1000));
    // Takes the bytes by value, so the archive passed in is not changed. Byte 4 selects version 1
    // + 4 % 5 = 5, byte 2 selects 3 and byte 0 selects 1.
    auto prefixed = [](uint8_t versionByte, std::vector<uint8_t> bytes) {
        bytes.insert(bytes.begin(), versionByte);
        return bytes;
    };
    // A document of two targets, the first with two pictures and a curve, as the writer stores it.
    VLDocument document;
    document.undoManager()->disableUndoRegistration();
    VLMorphTarget& first = *document.morphTargets().front();
    for (int i = 1; i <= 2; ++i) {
        auto texture = std::make_shared<PMTexture>();
        texture->setFilename(VLDocumentPackage::pictureFileName(i));
        texture->setResourceKey(texture->filename());
        first.addTexture(texture);
    }
    first.addCurve();
    const float coords[2] = {0.25f, 0.75f};
    first.curves().front()->addPointWithCoords(coords);
    // A new document already has one target, so index 1 appends the second.
    document.insertObjectInMorphTargetsAtIndex(VLMorphTarget::targetWithDocument(&document), 1);
    // The copy is made before the targets are added, so settings goes on holding an empty target
    // list for its own two seeds.
    VLDocumentArchiveContents wholeDocument = settings;
    wholeDocument.morphTargets = document.morphTargets();
    // The names matter: the reading loop treats a name that starts with "version" as version data
    // and the others as document archives.
    const std::map<std::string, std::vector<uint8_t>> seeds = {
        {"document-v5.archive", prefixed(4, VLEncodeDocumentArchive(wholeDocument))},
        {"version-5.typedstream", prefixed(4, VLDocumentPackage::versionData(5))},
        {"settings-v5.archive", prefixed(4, VLEncodeDocumentArchive(settings))},
        {"settings-v3.archive", prefixed(2, VLEncodeDocumentArchive(settings))},
        {"legacy-v1.typedstream", prefixed(0, legacyDocumentArchive(true))},
    };
    const char* data = std::getenv("VELORA_TEST_DATA");
    ASSERT_NE(data, nullptr);
    const fs::path folder = fs::path(data) / ".." / ".." / "fuzz" / "corpus" / "document_archive";
    // Writing comes before reading, so fresh seeds are checked in the same run. Without the
    // variable, the map supplies just the names and the bytes come from the files already on disk.
    if (std::getenv("VELORA_WRITE_FUZZ_SEEDS")) {
        fs::create_directories(folder);
        for (const auto& [name, bytes] : seeds)
            std::ofstream(folder / name, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    for (const auto& [name, bytes] : seeds) {
        std::ifstream in(folder / name, std::ios::binary);
        const std::vector<uint8_t> stored{std::istreambuf_iterator<char>(in), {}};
        // A missing file reads as empty, so this catches it by name and also protects the access
        // to the first byte below.
        ASSERT_FALSE(stored.empty()) << name;
        const std::vector<uint8_t> archive(stored.begin() + 1, stored.end());
        if (name.rfind("version", 0) == 0)
            EXPECT_EQ(VLDocumentPackage::versionFromData(archive), 5);
        else
            EXPECT_NO_THROW(VLDecodeDocumentArchive(archive, 1 + stored[0] % 5)) << name;
    }
}

} // namespace
