// A save killed half-way (SIGKILL, a power cut) leaves the document whole and a hidden folder of its own beside it;
// the next save or open of the document removes such folders, but never the one a save still running in another
// process is writing.
#include "SolidBitmap.h"
#include "TestFolder.h"

#include "NSUndoManager.h"
#include "VLDocument.h"
#include "VLDocumentPackageReader.h"
#include "VLDocumentPackageStaging.h"
#include "VLDocumentPackageWriter.h"
#include "VLMorphTarget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::unique_ptr<VLDocument> makeDocument(int32_t width) {
    auto document = std::make_unique<VLDocument>();
    document->undoManager()->disableUndoRegistration();
    document->morphTargets().front()->replaceTextureAtIndex(0,
                                                            std::make_shared<PMTexture>(solidBitmap(width, 12, 10, 0, 0)));
    document->setRenderSizeIgnoringProportion(width, 12);
    document->undoManager()->enableUndoRegistration();
    return document;
}

bool save(VLDocument& document, const fs::path& package) {
    VLDocumentPackageWriteOptions options;
    options.writesPreviews = false;
    std::string error;
    const bool saved = VLWriteDocumentPackage(document, package, options, &error);
    EXPECT_TRUE(saved) << error;
    return saved;
}

/// The render width of the package as it opens now; 0 when it does not open.
int32_t savedWidth(const fs::path& package) {
    VLDocument document;
    std::string error;
    if (!VLReadDocumentPackage(document, package, nullptr, &error)) {
        ADD_FAILURE() << error;
        return 0;
    }
    return document.renderWidth();
}

/// The hidden folders saves of `package` made beside it, by name.
std::vector<fs::path> savingFolders(const fs::path& package) {
    const std::string prefix = "." + package.filename().string() + ".saving-";
    std::vector<fs::path> folders;
    for (const auto& entry : fs::directory_iterator(package.parent_path()))
        if (entry.path().filename().string().starts_with(prefix))
            folders.push_back(entry.path());
    std::sort(folders.begin(), folders.end());
    return folders;
}

/// A save of `document` at `package` in a child process, held at the start of the step `holdAt` until the test
/// kills it or lets it go on.
class SaveInAnotherProcess {
public:
    SaveInAnotherProcess(VLDocument& document, const fs::path& package, const std::string& holdAt) {
        if (::pipe(held_) != 0 || ::pipe(goOn_) != 0) {
            ADD_FAILURE() << "no pipes";
            return;
        }
        child_ = ::fork();
        if (child_ == 0) {
            ::close(held_[0]);
            ::close(goOn_[1]);
            VLDocumentPackageWriteOptions options;
            options.writesPreviews = false;
            options.allowStep = [&](const std::string& step) {
                if (step == holdAt) {
                    char byte = 'h';
                    if (::write(held_[1], &byte, 1) != 1 || ::read(goOn_[0], &byte, 1) != 1)
                        ::_exit(3);
                }
                return true;
            };
            ::_exit(VLWriteDocumentPackage(document, package, options) ? 0 : 1);
        }
        ::close(held_[1]);
        ::close(goOn_[0]);
        held_[1] = goOn_[0] = -1;
    }
    ~SaveInAnotherProcess() {
        if (child_ > 0)
            kill();
        for (int fd : {held_[0], goOn_[1]})
            if (fd >= 0)
                ::close(fd);
    }

    /// Whether the save reached its step and waits there.
    bool held() {
        pollfd waiting{held_[0], POLLIN, 0};
        char byte = 0;
        return ::poll(&waiting, 1, 60000) == 1 && ::read(held_[0], &byte, 1) == 1;
    }
    /// Kills the save where it waits, as SIGKILL or a power cut would end it.
    void kill() {
        ::kill(child_, SIGKILL);
        int status = 0;
        ::waitpid(child_, &status, 0);
        child_ = -1;
    }
    /// Lets the save go on; answers its exit status (0: saved).
    int goOn() {
        char byte = 'g';
        EXPECT_EQ(::write(goOn_[1], &byte, 1), 1);
        int status = 0;
        ::waitpid(child_, &status, 0);
        child_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t child_ = -1;
    int held_[2] = {-1, -1};
    int goOn_[2] = {-1, -1};
};

} // namespace

TEST(KilledSave, LeavesTheDocumentWholeAndTheNextSaveOrOpenRemovesWhatItLeft) {
    TestFolder folder("velora-killed-save");
    const fs::path package = folder.path() / "Trip.velora";
    auto document = makeDocument(16);
    ASSERT_TRUE(save(*document, package));
    document->setRenderSizeIgnoringProportion(24, 12);

    // Killed at each stage: writing the pictures, the data, flushing, just before the swap, and just after it.
    const struct {
        const char* step;
        int32_t widthAfter; // the document on disk: the old one until the swap, the new one after it
    } kills[] = {
        {"picture Image1.tiff", 16}, {"data.archive", 16}, {"flush package", 16}, {"swap", 16}, {"flush folder", 24},
    };
    for (const auto& k : kills) {
        SCOPED_TRACE(k.step);
        SaveInAnotherProcess saving(*document, package, k.step);
        ASSERT_TRUE(saving.held());
        saving.kill();
        EXPECT_EQ(savedWidth(package), k.widthAfter) << "the document opens whole";
        // Opening it removed what the killed save left.
        EXPECT_TRUE(savingFolders(package).empty());
    }

    // Without an open in between, each save removes what the saves killed before it left: never more than the
    // last one's folder piles up, and the next complete save removes that too.
    std::vector<fs::path> leftBefore;
    for (const char* step : {"data.archive", "swap"}) {
        SaveInAnotherProcess saving(*document, package, step);
        ASSERT_TRUE(saving.held());
        saving.kill();
        const auto left = savingFolders(package);
        ASSERT_EQ(left.size(), 1u) << step;
        EXPECT_NE(left, leftBefore) << step;
        leftBefore = left;
    }
    document->setRenderSizeIgnoringProportion(32, 12);
    ASSERT_TRUE(save(*document, package));
    EXPECT_TRUE(savingFolders(package).empty());
    EXPECT_EQ(savedWidth(package), 32);
    std::vector<fs::path> beside;
    for (const auto& entry : fs::directory_iterator(folder.path()))
        beside.push_back(entry.path());
    EXPECT_EQ(beside, std::vector<fs::path>{package}) << "nothing else beside the document";
}

TEST(KilledSave, ASaveRunningInAnotherProcessKeepsItsFolderUntilItEnds) {
    TestFolder folder("velora-running-save");
    const fs::path package = folder.path() / "Trip.velora";
    ASSERT_TRUE(save(*makeDocument(16), package));

    auto theirs = makeDocument(24);
    SaveInAnotherProcess saving(*theirs, package, "flush package");
    ASSERT_TRUE(saving.held());
    const auto running = savingFolders(package);
    ASSERT_EQ(running.size(), 1u);
    ASSERT_TRUE(fs::exists(running[0] / "data.archive"));

    // A save and an open here, while the other process still writes its folder: it stays as it is.
    auto ours = makeDocument(20);
    ASSERT_TRUE(save(*ours, package));
    EXPECT_EQ(savedWidth(package), 20);
    EXPECT_EQ(savingFolders(package), running);
    EXPECT_TRUE(fs::exists(running[0] / "data.archive"));
    EXPECT_EQ(VLRemoveAbandonedSaves(package), 0u);
    EXPECT_EQ(savingFolders(package), running);

    // Let go on, it completes its save, and leaves nothing behind.
    EXPECT_EQ(saving.goOn(), 0);
    EXPECT_TRUE(savingFolders(package).empty());
    EXPECT_EQ(savedWidth(package), 24);
}

TEST(KilledSave, OnlyTheDocumentsOwnSavingFoldersAreEverTouched) {
    TestFolder folder("velora-saving-names");
    const fs::path package = folder.path() / "Trip.velora";
    ASSERT_TRUE(save(*makeDocument(16), package));
    // What a killed save of this document leaves, and things that merely look alike.
    const std::vector<std::string> left = {".Trip.velora.saving-a1B2c3", ".Trip.velora.saving-Zz9yY8.old"};
    const std::vector<std::string> kept = {
        ".Trip.velora.saving-a1B2c",       // not a name a save makes
        ".Trip.velora.saving-a1B2c3d",     //
        ".Trip.velora.saving-a1B2c3.bak",  //
        ".Other.velora.saving-a1B2c3",     // another document's
        "Trip.velora.saving-a1B2c3",       // not hidden
        ".Trip.velora.saving-a1-2c3",      //
    };
    for (const auto& name : left)
        fs::create_directories(folder.path() / name / "Contents");
    for (const auto& name : kept)
        fs::create_directories(folder.path() / name);
    // A link named as a saving folder leads elsewhere: neither it nor where it leads is removed.
    fs::create_directories(folder.path() / "Elsewhere");
    std::ofstream(folder.path() / "Elsewhere" / "keep") << "x";
    fs::create_directory_symlink(folder.path() / "Elsewhere", folder.path() / ".Trip.velora.saving-L1nk00");

    EXPECT_EQ(VLRemoveAbandonedSaves(package), left.size());
    for (const auto& name : left)
        EXPECT_FALSE(fs::exists(folder.path() / name)) << name;
    for (const auto& name : kept)
        EXPECT_TRUE(fs::exists(folder.path() / name)) << name;
    EXPECT_TRUE(fs::exists(folder.path() / "Elsewhere" / "keep"));
    EXPECT_TRUE(fs::is_symlink(folder.path() / ".Trip.velora.saving-L1nk00"));

    // While the document itself is not there, a saving folder may hold its only whole copy: nothing is removed.
    fs::create_directories(folder.path() / ".Trip.velora.saving-a1B2c3");
    fs::remove_all(package);
    EXPECT_EQ(VLRemoveAbandonedSaves(package), 0u);
    EXPECT_TRUE(fs::exists(folder.path() / ".Trip.velora.saving-a1B2c3"));
}
