/*
 * Follows a resource that is either copied into a document package or referred to outside it by an
 * alias, an absolute path and a relative path. The tests cover where its paths may lead, how a
 * file is found again after changes on disk, how copies are replaced, and what an archive keeps.
 * The package path is not archived, so a reopened resource must be given it before relative paths
 * can work. Tests that touch the disk get a folder of their own from the fixture.
 */
#include "YKResource.h"

#include "../PaxBase/ArchiveForgery.h"
#include "CapturedLog.h"
#include "NSData.h"
#include "NSException.h"
#include "NSString.h"
#include "YKDebug.h"
#include "YKFileAlias.h"


#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

/// A fresh folder under the test's temporary directory, removed afterwards.
class ResourceFolder : public testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name together keep runs and tests apart.
        root = fs::temp_directory_path() / ("ykresource-" + std::to_string(::getpid()) + "-" +
                                            testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an interrupted run with the same process id may have left behind.
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }

    static void write(const fs::path& path, const std::string& text) {
        fs::create_directories(path.parent_path());
        // The temporary stream is closed at the end of the statement, so the text is in the file
        // before the next step looks at it.
        std::ofstream(path) << text;
    }
    // Gives an empty string when the file cannot be opened, so the callers compare with text that
    // is not empty.
    static std::string read(const fs::path& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path root;
};

/// Reads only the alias key of a resource archive, to see what was written there.
struct AliasProbe : NSObject {
    NS_OBJECT_CLASS(AliasProbe, NSObject)
    NSObjectPtr alias;
    void initWithCoder(NSCoder& coder) override { alias = coder.decodeObject("YK_externalAlias"); }
};

// Gives "" when nothing was raised. Exceptions of other types pass through and fail the test.
std::string raisedName(const std::function<void()>& body) {
    try {
        body();
    } catch (const NSException& e) {
        return e.name();
    }
    return "";
}

} // namespace

TEST(YKResource, InternalPathsStayInsideThePackage) {
    auto resource = YKResource::resource();
    EXPECT_EQ(resource->storageType(), YKResource::YKResourceStorageExternal);
    EXPECT_TRUE(resource->absoluteInternalFilename().empty());

    resource->setStorageType(YKResource::YKResourceStorageInternal);
    resource->setDocumentPath("/d/Doc.pkg");
    resource->setInternalFilename("Movie1.mov");
    // Without a subpath a "." stands in its place. Paths are compared element by element, so the
    // expected value has to contain it too.
    EXPECT_EQ(resource->absoluteInternalFilename(), fs::path("/d/Doc.pkg/./Movie1.mov"));
    resource->setInternalSubpath("Media");
    EXPECT_EQ(resource->absoluteInternalFilename(), fs::path("/d/Doc.pkg/Media/Movie1.mov"));

    // Names read from a document must not lead anywhere else.
    for (auto [subpath, name] : {std::pair<const char*, const char*>{"", "../Movie1.mov"},
                                 {"", "/etc/passwd"},
                                 {"", ".."},
                                 {"../..", "Movie1.mov"},
                                 {"/tmp", "Movie1.mov"},
                                 {"Media/../../x", "Movie1.mov"}}) {
        // Each pair is absolute or climbs out with "..": "Media/../../x" comes down to "../x". One
        // bad part is enough for the result to be empty, even if the other is harmless.
        resource->setInternalSubpath(subpath);
        resource->setInternalFilename(name);
        EXPECT_TRUE(resource->absoluteInternalFilename().empty()) << subpath << " / " << name;
    }
}

TEST_F(ResourceFolder, ExternalReferencesResolveInOrder) {
    const fs::path movie = root / "Movies" / "a.mov";
    write(movie, "frames");
    auto resource = YKResource::resource();
    resource->setDocumentPath(root / "Docs" / "Doc.pkg");
    resource->setSourceFilename(movie);
    // Works out the alias and both external paths from the source and the document path, so those
    // two are set first.
    resource->updateExternalReferences();
    // Counted from the package itself, not from the folder around it: two steps up from
    // Docs/Doc.pkg lead to the root. Docs was never created, so the path does not depend on its
    // existing.
    EXPECT_EQ(resource->externalRelativeFilename(), fs::path("../../Movies/a.mov"));
    EXPECT_EQ(resource->externalAbsoluteFilename(), movie);
    ASSERT_TRUE(resource->externalAlias());
    EXPECT_EQ(resource->externalAlias()->resolvedPath(), movie);
    EXPECT_EQ(resource->absoluteFilename(), movie);

    // Another file put at the same path is not the file the alias recorded; the absolute path still finds it.
    write(root / "replacement.mov", "other frames"); // made while the first exists: another inode
    // The rename brings the new file's inode to the old path. Writing into the existing file would
    // have kept its inode.
    fs::rename(root / "replacement.mov", movie);
    EXPECT_TRUE(resource->externalAlias()->resolvedPath().empty());
    EXPECT_EQ(resource->absoluteExternalFilename(), movie);

    fs::remove(movie);
    EXPECT_TRUE(resource->absoluteExternalFilename().empty());
    EXPECT_TRUE(resource->absoluteFilename().empty()) << "missing: no path, an error in the log";
    EXPECT_FALSE(resource->reanchorSource());
    EXPECT_EQ(resource->sourceFilename(), movie) << "unchanged";
}

TEST_F(ResourceFolder, ReanchoredAfterTheDocumentFolderMoved) {
    const fs::path project = root / "Project";
    write(project / "Movies" / "a.mov", "frames");
    auto saved = YKResource::resource();
    saved->setDocumentPath(project / "Doc.pkg");
    saved->setSourceFilename(project / "Movies" / "a.mov");
    // Only what has been refreshed by now goes into the archive, and the moved file is found
    // through these references.
    saved->updateExternalReferences();
    const auto archive = NSKeyedArchiver::archivedDataWithRootObject(saved);

    const fs::path moved = root / "Elsewhere" / "Project";
    fs::create_directories(moved.parent_path());
    // The saved absolute path now leads nowhere, but package and movie still lie the same way to
    // each other, so "../Movies/a.mov" holds.
    fs::rename(project, moved);

    auto opened = NSKeyedUnarchiver::unarchiveObjectOfClassWithData<YKResource>(archive);
    ASSERT_TRUE(opened);
    EXPECT_TRUE(opened->documentPath().empty()) << "the document sets it";
    // The relative path has no starting point until this is set.
    opened->setDocumentPath(moved / "Doc.pkg");
    ASSERT_TRUE(opened->reanchorSource());
    EXPECT_EQ(opened->sourceFilename(), moved / "Movies" / "a.mov");
    EXPECT_EQ(read(opened->absoluteFilename()), "frames");
}

TEST_F(ResourceFolder, InternalCopiesAreReplacedOnResave) {
    const fs::path package = root / "Doc.pkg";
    fs::create_directories(package);
    const fs::path source = root / "picture.png";
    write(source, "first");

    auto resource = YKResource::resource();
    // The document path is missing here as well, but the storage type is checked first, so its
    // exception is the one raised. Wrong settings raise, while a missing source further down only
    // returns false.
    EXPECT_EQ(raisedName([&] { resource->writeInternalResourceFileToDocument(); }),
              "External resource cannot be copied into doc wrapper");
    resource->setStorageType(YKResource::YKResourceStorageInternal);
    EXPECT_EQ(raisedName([&] { resource->writeInternalResourceFileToDocument(); }), "Unknown document path");
    resource->setDocumentPath(package);
    resource->setInternalFilename("picture.png");
    EXPECT_FALSE(resource->writeInternalResourceFileToDocument()) << "no source";

    resource->setSourceFilename(source);
    ASSERT_TRUE(resource->writeInternalResourceFileToDocument());
    EXPECT_TRUE(resource->absoluteInternalFileExists());
    EXPECT_EQ(read(package / "picture.png"), "first");

    write(source, "second, longer");
    ASSERT_TRUE(resource->writeInternalResourceFileToDocument()) << "an existing copy is replaced";
    EXPECT_EQ(read(package / "picture.png"), "second, longer");
    // Counts the entries in the package: the copy must be the only one.
    EXPECT_EQ(std::distance(fs::directory_iterator(package), fs::directory_iterator()), 1) << "no temporary left";

    // Here source and destination are one file, and replacing a copy with itself could lose it.
    resource->setSourceFilename(resource->absoluteInternalFilename());
    EXPECT_FALSE(resource->writeInternalResourceFileToDocument()) << "the source already is the copy";

    resource->setSourceFilename(root / "gone.png");
    EXPECT_FALSE(resource->writeInternalResourceFileToDocument());
    EXPECT_EQ(read(package / "picture.png"), "second, longer") << "a failed copy keeps the last good one";

    // A missing internal copy falls back to a source that still exists, after one error line.
    fs::remove(package / "picture.png");
    resource->setSourceFilename(source);
    auto log = CapturedLog::shared();
    // Drops the lines logged by the earlier steps, so that only those of the next call are
    // counted.
    log->takeLines();
    EXPECT_EQ(resource->absoluteFilename(), source);
    const auto lines = log->takeLines();
    ASSERT_EQ(lines.size(), 1u);
    // The expected path has the "." that stands for the empty subpath.
    EXPECT_NE(lines[0].find("ERROR: Can't find resource at path: " + (package / "." / "picture.png").string()),
              std::string::npos)
        << lines[0];
}

TEST_F(ResourceFolder, ArchiveKeepsEveryFieldButThePackagePath) {
    auto resource = YKResource::resource();
    resource->setStorageType(YKResource::YKResourceStorageInternal);
    resource->setSourceFilename(root / "a.mov");
    resource->setDocumentPath(root / "Doc.pkg");
    resource->setInternalFilename("a.mov");
    resource->setInternalSubpath("Media");
    resource->updateExternalReferences();
    auto back = roundTrip(resource);
    // Internal storage is archived as 0, and the forged archives in the last test use 1 for an
    // external resource.
    EXPECT_EQ(back->storageType(), 0);
    EXPECT_EQ(back->sourceFilename(), root / "a.mov");
    EXPECT_EQ(back->internalFilename(), fs::path("a.mov"));
    EXPECT_EQ(back->internalSubpath(), fs::path("Media"));
    EXPECT_EQ(back->externalAbsoluteFilename(), root / "a.mov");
    // The package lies directly in the root, so a single step up is enough.
    EXPECT_EQ(back->externalRelativeFilename(), fs::path("../a.mov"));
    ASSERT_TRUE(back->externalAlias());
    // No a.mov was ever written in this test. The alias still gives the path it recorded, since
    // path() does not look for the file as resolvedPath() does.
    EXPECT_EQ(back->externalAlias()->path(), root / "a.mov");
    EXPECT_TRUE(back->documentPath().empty());

    SequentialCoderStub sequential;
    resource->encodeWithCoder(sequential); // writes nothing, raises nothing
    YKResource empty;
    empty.initWithCoder(sequential);
    // With nothing to read the type becomes 0, which is internal, although a resource from
    // resource() starts out external.
    EXPECT_EQ(empty.storageType(), 0);
    EXPECT_TRUE(empty.sourceFilename().empty());
}

TEST_F(ResourceFolder, ForeignAliasRecordsAreKeptAndIgnored) {
    const fs::path movie = root / "a.mov";
    write(movie, "frames");
    // The bytes only have to come back unchanged. Zeros and 0xff are among them, which a detour
    // through text could damage.
    const std::vector<uint8_t> blob = {0, 0, 1, 2, 0xff, 'a', 'l', 'i', 's'};
    // Only three keys are written, so opening must also cope with the others being absent.
    auto withBlob = forgeArchive("YKResource", [&](NSCoder& c) {
        c.encodeInt32(1, "YK_storageType");
        c.encodeString(movie.string(), "YK_externalAbsoluteFilename");
        c.encodeObject(NSData::make(blob), "YK_externalAlias");
    });
    auto opened = NSKeyedUnarchiver::unarchiveObjectOfClassWithData<YKResource>(withBlob);
    // The stored object is plain data, not an alias, so the accessor gives null and the file is
    // found by its absolute path.
    EXPECT_FALSE(opened->externalAlias()) << "never resolved";
    EXPECT_EQ(opened->absoluteFilename(), movie);
    // Saved again without refreshing, the blob goes back as it came.
    NSClassRegistry::registerClass<AliasProbe>("AliasProbe");
    NSKeyedUnarchiver reader(NSKeyedArchiver::archivedDataWithRootObject(opened));
    // For this reader the archived class name YKResource now leads to the probe. That shows the
    // raw object under the alias key, which the resource's own accessor does not give out.
    reader.setClass("AliasProbe", "YKResource");
    auto probe = reader.decodeObjectOfClass<AliasProbe>("root");
    ASSERT_TRUE(probe);
    // The cast gives null if the blob was saved again as an object of another class.
    auto kept = std::dynamic_pointer_cast<NSData>(probe->alias);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->bytes(), blob);

    // A record of a class this program does not know does not stop the document from opening.
    auto foreign = std::make_shared<ForgedObject>();
    foreign->write = [](NSCoder& c) { c.encodeInt32(3, "version"); };
    auto withUnknown = forgeArchive("YKResource", [&](NSCoder& c) {
        c.encodeInt32(1, "YK_storageType");
        c.encodeString(movie.string(), "YK_externalAbsoluteFilename");
        c.encodeObject(foreign, "YK_externalAlias");
    });
    std::shared_ptr<YKResource> tolerant;
    // The assignment sits inside the check so that the result can be used afterwards. The unknown
    // record is passed over, and the absolute path beside it still finds the movie.
    ASSERT_NO_THROW(tolerant = NSKeyedUnarchiver::unarchiveObjectOfClassWithData<YKResource>(withUnknown));
    EXPECT_EQ(tolerant->absoluteFilename(), movie);
}
