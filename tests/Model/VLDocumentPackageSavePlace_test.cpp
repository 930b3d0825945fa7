// Where and how a save puts the new package: with the permissions of the one it replaces, through a symbolic
// link to the package, never into a folder the user may not write, and only once every byte is on the disk.
#include "SolidBitmap.h"
#include "TestFolder.h"
#include "UnwritableFolder.h"

#include "NSUndoManager.h"
#include "VLDocument.h"
#include "VLDocumentPackageFailure.h"
#include "VLDocumentPackageReader.h"
#include "VLDocumentPackageWriter.h"
#include "VLImageFilter.h"
#include "VLModelStrings.h"
#include "VLMorphTarget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Saves small documents into a scratch folder and checks what the file system shows afterwards:
// modes, group, links, names left in the folder, and the sentence given when a save fails. Most
// tests go through the fixture: makeDocument gives a document a telltale width, save writes it
// without previews, and savedWidth reads the package back to tell which document is on the disk.
// The flush test also hooks into the writer's named steps, to record their order or make one fail.
// The umask belongs to the whole process, so it is changed only through a guard that restores it.
mode_t modeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    // Drops the file type bits but keeps set-user-ID, set-group-ID and sticky along with the nine
    // permission bits.
    return info.st_mode & 07777;
}

// Lists only the folder's direct entries, hidden ones included, so a temporary or old package left
// beside the saved one shows up in a comparison.
std::set<std::string> fileNames(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

/// Sets the process's file-creation mask for the life of the guard.
class ScopedUmask {
public:
    // umask can only be read by setting it: the call returns the mask it replaces, which the
    // destructor puts back.
    explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(previous_); }

private:
    mode_t previous_;
};

struct SavePlaceTest : ::testing::Test {
    TestFolder folder{"velora-save-place"};

    // The width is the document's mark: tests save 16, then 20 or 24, and read it back to see
    // which save reached the disk. Replacing texture 0 relies on a new document already having one
    // in its first target.
    static std::unique_ptr<VLDocument> makeDocument(int32_t width) {
        auto document = std::make_unique<VLDocument>();
        document->undoManager()->disableUndoRegistration();
        VLMorphTarget* target = document->morphTargets().front().get();
        target->replaceTextureAtIndex(0, std::make_shared<PMTexture>(solidBitmap(width, 12, 10, 0, 0)));
        document->setRenderSizeIgnoringProportion(width, 12);
        document->undoManager()->enableUndoRegistration();
        return document;
    }

    // Passing `error` says that a failure may be expected, so the caller must check the result;
    // without it a failed save fails the test here. Previews are switched off whatever the
    // caller's options say.
    static bool save(VLDocument& document, const fs::path& path, std::string* error = nullptr,
                     VLDocumentPackageWriteOptions options = {}) {
        options.writesPreviews = false;
        std::string reason;
        const bool saved = VLWriteDocumentPackage(document, path, options, &reason);
        if (error)
            *error = reason;
        EXPECT_TRUE(saved || error) << reason;
        return saved;
    }

    // Reads into a fresh document, so the width comes from the disk and not from the document that
    // was saved.
    static int32_t savedWidth(const fs::path& package) {
        VLDocument document;
        std::string error;
        EXPECT_TRUE(VLReadDocumentPackage(document, package, nullptr, &error)) << error;
        return document.renderWidth();
    }
};

TEST_F(SavePlaceTest, ASaveKeepsThePackagesPermissionsAndANewOneFollowsTheUmask) {
    auto document = makeDocument(16);
    // The package name carries the mode in decimal, so 0755 gives "Shared-493.morph"; each mode
    // gets a package of its own.
    for (mode_t mode : {0755, 0750, 0700, 0775}) {
        const fs::path package = folder.path() / ("Shared-" + std::to_string(mode) + ".morph");
        ASSERT_TRUE(save(*document, package));
        // chmod ignores the umask, so the package has exactly this mode before the second save
        // replaces it. With a umask of 022, a replacement merely created anew would turn 0775 into
        // 0755.
        ASSERT_EQ(::chmod(package.c_str(), mode), 0);
        ASSERT_TRUE(save(*document, package));
        EXPECT_EQ(modeOf(package), mode) << std::oct << mode;
    }
    for (mode_t mask : {022, 027, 077}) {
        // Lives for one turn of the loop, so each mask is undone before the next is set.
        ScopedUmask umask(mask);
        const fs::path package = folder.path() / ("New-" + std::to_string(mask) + ".morph");
        ASSERT_TRUE(save(*document, package));
        // Folders start from 0777 and files from 0666: mask 027 gives 0750 for the package and
        // Contents, and 0640 for data.archive.
        EXPECT_EQ(modeOf(package), 0777 & ~mask) << std::oct << mask;
        EXPECT_EQ(modeOf(package / "Contents"), 0777 & ~mask) << std::oct << mask;
        EXPECT_EQ(modeOf(package / "data.archive"), 0666 & ~mask) << std::oct << mask;
    }
}

TEST_F(SavePlaceTest, ASaveKeepsThePackagesGroupWhereTheUserMayGiveIt) {
    // The superuser may give any group; another user only one of their own groups.
    gid_t other = 0;
    if (::geteuid() == 0) {
        other = 4242;
    } else {
        // Called with size 0, getgroups only answers how many groups there are; an error's -1 is
        // raised to 0, which leaves the list empty.
        std::vector<gid_t> groups(static_cast<size_t>(std::max(::getgroups(0, nullptr), 0)));
        ::getgroups(static_cast<int>(groups.size()), groups.data());
        // The effective group is passed over because a new package could get it without any effort
        // by the save, which would prove nothing.
        for (gid_t group : groups)
            if (group != ::getegid())
                other = group;
        if (other == 0)
            GTEST_SKIP() << "the user belongs to one group only";
    }
    auto document = makeDocument(16);
    const fs::path package = folder.path() / "Group.morph";
    ASSERT_TRUE(save(*document, package));
    // A user ID of -1 leaves the owner as it is.
    ASSERT_EQ(::chown(package.c_str(), static_cast<uid_t>(-1), other), 0);
    // The mode comes after the group, since chown may clear the set-group-ID bit that this test
    // expects to find again.
    ASSERT_EQ(::chmod(package.c_str(), 02770), 0);
    ASSERT_TRUE(save(*document, package));
    struct stat info {};
    ASSERT_EQ(::stat(package.c_str(), &info), 0);
    EXPECT_EQ(info.st_gid, other);
    EXPECT_EQ(info.st_mode & 07777, 02770u);
}

TEST_F(SavePlaceTest, APackageOpenedThroughALinkIsSavedWhereTheLinkLeads) {
    fs::create_directories(folder.path() / "Documents");
    fs::create_directories(folder.path() / "Desktop");
    const fs::path real = folder.path() / "Documents" / "Real.morph";
    const fs::path link = folder.path() / "Desktop" / "Link.morph";
    ASSERT_TRUE(save(*makeDocument(16), real));
    fs::create_directory_symlink(real, link);

    VLDocument document;
    std::string error;
    ASSERT_TRUE(VLReadDocumentPackage(document, link, nullptr, &error)) << error;
    // The link's target and its folder can be written, so the answer through the link is yes.
    EXPECT_TRUE(VLDocumentPackageCanBeSavedInPlace(link));
    document.setRenderSizeIgnoringProportion(20, 12);
    ASSERT_TRUE(save(document, link, &error)) << error;
    EXPECT_TRUE(fs::is_symlink(link)) << "the link stays a link";
    EXPECT_EQ(savedWidth(real), 20);
    // Neither the link's folder nor the real package's may hold leftovers of the save.
    EXPECT_EQ(fileNames(folder.path() / "Desktop"), std::set<std::string>{"Link.morph"});
    EXPECT_EQ(fileNames(folder.path() / "Documents"), std::set<std::string>{"Real.morph"});

    // A link that leads nowhere is refused with a reason, and stays as it was.
    fs::remove_all(real);
    // The Documents folder still exists, so the save could have made a new package there; it must
    // refuse instead.
    EXPECT_FALSE(save(document, link, &error));
    EXPECT_NE(error.find("does not exist"), std::string::npos) << error;
    EXPECT_TRUE(fs::is_symlink(link));
}

TEST_F(SavePlaceTest, AFolderThatCannotBeWrittenIsNamedBeforeAnythingIsWritten) {
    const fs::path locked = folder.path() / "Shared";
    fs::create_directories(locked);
    const fs::path package = locked / "Team.morph";
    ASSERT_TRUE(save(*makeDocument(16), package));
    auto document = makeDocument(20);
    {
        // The guard ends with this block, so the folder can be written again for the checks after
        // it.
        UnwritableFolder unwritable(locked);
        if (!unwritable.holds())
            GTEST_SKIP() << "this file system cannot keep the superuser out of a folder";
        // The package itself may be written; its folder may not.
        fs::path named;
        // The out parameter receives the folder that blocks the save, not the package.
        EXPECT_FALSE(VLDocumentPackageCanBeSavedInPlace(package, &named));
        EXPECT_EQ(named, locked);
        std::string error;
        EXPECT_FALSE(save(*document, package, &error));
        EXPECT_NE(error.find(locked.string()), std::string::npos) << error;
        EXPECT_NE(error.find("Save As"), std::string::npos) << error;
    }
    // Still 16 and not 20: the refused save left the earlier document in place.
    EXPECT_EQ(savedWidth(package), 16);
    EXPECT_EQ(fileNames(locked), std::set<std::string>{"Team.morph"});
    EXPECT_TRUE(VLDocumentPackageCanBeSavedInPlace(package));
}

TEST_F(SavePlaceTest, EveryFileIsFlushedBeforeTheSwapAndAFailureAfterItIsNoFailedSave) {
    // The composition lies outside the package, so the save has to copy it in, which adds the
    // Composition.qtz step checked below.
    const fs::path effect = folder.path() / "Effect.qtz";
    std::ofstream(effect) << "a composition of the user's";
    auto document = makeDocument(16);
    document->filter().setQuartzComposition(effect.string());
    const fs::path package = folder.path() / "A.morph";
    ASSERT_TRUE(save(*document, package));

    std::vector<std::string> steps;
    VLDocumentPackageWriteOptions recording;
    // The writer asks before each named step; answering true lets it go on, so this run only
    // records the order.
    recording.allowStep = [&](const std::string& step) {
        steps.push_back(step);
        return true;
    };
    ASSERT_TRUE(save(*document, package, nullptr, recording));
    const auto swap = std::find(steps.begin(), steps.end(), "swap");
    ASSERT_NE(swap, steps.end());
    // The search stops at the swap and returns it when nothing is found, so a flush that came
    // later counts as missing. The order among these flushes is left open.
    for (const char* flushed :
         {"flush Composition.qtz", "flush Contents/PkgInfo", "flush Image1.tiff", "flush data.archive", "flush version",
          "flush filter", "flush Contents/", "flush package"})
        EXPECT_NE(std::find(steps.begin(), swap, flushed), swap) << flushed << " before the swap";
    EXPECT_NE(std::find(swap, steps.end(), "flush folder"), steps.end());

    // The folder cannot be flushed once the new package is in place: the save has still happened, and says so.
    document->setRenderSizeIgnoringProportion(24, 12);
    // Marks the document as edited, so that the check below shows the save cleared the mark
    // although the last flush failed.
    document->didChange();
    VLDocumentPackageWriteOptions failingAfterSwap;
    // Answering false makes that one step fail while the others proceed.
    failingAfterSwap.allowStep = [](const std::string& step) { return step != "flush folder"; };
    std::string error;
    EXPECT_TRUE(save(*document, package, &error, failingAfterSwap)) << error;
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_EQ(savedWidth(package), 24);
    EXPECT_EQ(fileNames(folder.path()), (std::set<std::string>{"A.morph", "Effect.qtz"})) << "the old one is gone";
}

TEST_F(SavePlaceTest, AFailedSaveNamesWhatTheSystemSaidUnlessTheDiskIsFull) {
    // A whole save refused by the system: the place's folder is a file.
    std::ofstream(folder.path() / "Notes") << "a file, not a folder";
    std::string error;
    EXPECT_FALSE(save(*makeDocument(16), folder.path() / "Notes" / "A.morph", &error));
    // The expected sentence is put together from the same string keys the program uses, so
    // rewording a string does not break the test.
    EXPECT_EQ(error, VLLocalizedStringWithArguments("save_document_refused",
                                                    {"A.morph", VLLocalizedString("save_cause_no_folder")}));
    EXPECT_TRUE(std::ifstream(folder.path() / "Notes").good());
    // A folder that is not there (moved away with the package it held) is no folder the user may not write: the
    // save is tried, and says that it is missing.
    const fs::path gone = folder.path() / "Gone" / "A.morph";
    EXPECT_TRUE(VLDocumentPackageCanBeSavedInPlace(gone));
    EXPECT_FALSE(save(*makeDocument(16), gone, &error));
    EXPECT_EQ(error, VLLocalizedStringWithArguments("save_document_refused",
                                                    {"A.morph", VLLocalizedString("save_cause_no_folder")}));

    // Each refusal as the user reads it: only a full disk or quota is told to make room, and every other cause is
    // named in the program's words.
    const struct {
        // An errno value; 0 stands for a failure without a system error and gets the sentence
        // about room.
        int refusal;
        const char* cause; // nullptr: the sentence about room
    } refusals[] = {
        {ENOSPC, nullptr},
        {EDQUOT, nullptr},
        {0, nullptr},
        {ENOSYS, "save_cause_not_supported"},
        {EFBIG, "save_cause_too_large"},
        {EINVAL, "save_cause_not_accepted"},
        {EIO, "save_cause_disk_error"},
        {ESTALE, "save_cause_disk_gone"},
        {EMLINK, "save_cause_refused"},
    };
    for (const auto& c : refusals) {
        SCOPED_TRACE(c.refusal);
        // Stays empty if nothing is thrown, and then matches none of the expected sentences.
        std::string sentence;
        try {
            VLDocumentPackageFailure::raiseWriteFailure("for the log", c.refusal);
        } catch (const std::exception& e) {
            // Only the last part of the path appears in the sentence: "/Stick/Trip.velora" is told
            // as "Trip.velora".
            sentence = VLDocumentPackageFailureSentence(e, "open_document_damaged", "/Stick/Trip.velora");
        }
        if (!c.cause) {
            EXPECT_EQ(sentence, VLLocalizedString("save_document_not_written", "Trip.velora"));
            continue;
        }
        EXPECT_EQ(sentence,
                  VLLocalizedStringWithArguments("save_document_refused", {"Trip.velora", VLLocalizedString(c.cause)}));
        EXPECT_EQ(sentence.find("room"), std::string::npos) << sentence;
        if (c.refusal)
            EXPECT_EQ(sentence.find(std::strerror(c.refusal)), std::string::npos) << "the system's own words";
    }
}

} // namespace
