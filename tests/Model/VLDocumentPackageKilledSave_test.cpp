// A save killed half-way (SIGKILL, a power cut) leaves the document whole and a hidden folder of its own beside it;
// the next save or open of the document removes such folders, but never the one a save still running in another
// process is writing: each folder names its writer, so this holds on file systems without locks too. A lock another
// process keeps never holds a save up.
#include "SolidBitmap.h"
#include "TestFolder.h"

#include "NSUndoManager.h"
#include "VLDocument.h"
#include "VLDocumentPackageReader.h"
#include "VLDocumentPackageStaging.h"
#include "VLDocumentPackageStagingLock.h"
#include "VLDocumentPackageStagingWriter.h"
#include "VLDocumentPackageWriter.h"
#include "VLMorphTarget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <memory>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/file.h>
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

/// Folders are locked through `locker` for the life of this object.
struct LockerInForce {
    explicit LockerInForce(VLFolderLocker locker) { VLSetFolderLocker(std::move(locker)); }
    ~LockerInForce() { VLSetFolderLocker({}); }
};

/// A file system without locks: every try says so.
VLFolderLockResult noLocks(int) {
    return VLFolderLockResult::unsupported;
}

/// A process that holds the lock of a folder (opened by its own path) until the test ends it.
class LockHolder {
public:
    explicit LockHolder(const fs::path& folder) {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        child_ = ::fork();
        if (child_ == 0) {
            ::close(ready[0]);
            const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
            char byte = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'l' : 'n';
            if (::write(ready[1], &byte, 1) != 1)
                ::_exit(3);
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        pollfd waiting{ready[0], POLLIN, 0};
        char byte = 0;
        holds_ = ::poll(&waiting, 1, 60000) == 1 && ::read(ready[0], &byte, 1) == 1 && byte == 'l';
        ::close(ready[0]);
    }
    ~LockHolder() { end(); }
    bool holds() const { return holds_; }
    void end() {
        if (child_ <= 0)
            return;
        ::kill(child_, SIGKILL);
        int status = 0;
        ::waitpid(child_, &status, 0);
        child_ = -1;
    }

private:
    pid_t child_ = -1;
    bool holds_ = false;
};

/// The start of process `process` in its stat file (the twenty-second field, after the name in parentheses).
uint64_t processStart(pid_t process) {
    std::ifstream in("/proc/" + std::to_string(process) + "/stat");
    std::string line;
    std::getline(in, line);
    std::istringstream fields(line.substr(line.rfind(')') + 1));
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; ++i) {
    }
    return std::stoull(field);
}

/// A child process that has ended: waited for (gone from the system) or not yet (a zombie).
VLStagingWriter endedProcess(const VLStagingWriter& self, bool waitedFor) {
    int go[2];
    EXPECT_EQ(::pipe(go), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        char byte = 0;
        ::_exit(::read(go[0], &byte, 1) == 1 ? 0 : 1);
    }
    VLStagingWriter ended = self;
    ended.process = child;
    ended.processStart = processStart(child);
    ::close(go[0]);
    EXPECT_EQ(::write(go[1], "x", 1), 1);
    ::close(go[1]);
    if (waitedFor) {
        int status = 0;
        ::waitpid(child, &status, 0);
    } else {
        siginfo_t info{};
        // Ended but left unwaited: its entry stays, as a zombie's.
        EXPECT_EQ(::waitid(P_PID, id_t(child), &info, WEXITED | WNOWAIT), 0);
    }
    return ended;
}

} // namespace

/// Every test starts from the document `Trip.velora` in a folder of its own, saved 16 pixels wide, and still open.
class KilledSave : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(save(*document, package)); }

    TestFolder folder{"velora-killed-save"};
    const fs::path package = folder.path() / "Trip.velora";
    std::unique_ptr<VLDocument> document = makeDocument(16);
};

TEST_F(KilledSave, LeavesTheDocumentWholeAndTheNextSaveOrOpenRemovesWhatItLeft) {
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

TEST_F(KilledSave, ASaveRunningInAnotherProcessKeepsItsFolderUntilItEnds) {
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

TEST_F(KilledSave, OnlyTheDocumentsOwnSavingFoldersAreEverTouched) {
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

TEST_F(KilledSave, AnotherProcessHoldingTheLockOfTheSavesFolderDoesNotHoldUpTheSave) {
    document->setRenderSizeIgnoringProportion(24, 12);

    // The first folder the save makes is locked by another process before the save tries, as a cleanup of an
    // older program (which knows nothing of the writer in the name) may do.
    std::unique_ptr<LockHolder> holder;
    LockerInForce locker([&](int fd) {
        if (!holder) {
            const fs::path made = fs::read_symlink("/proc/self/fd/" + std::to_string(fd));
            if (made.filename().string().find(".saving-") != std::string::npos)
                holder = std::make_unique<LockHolder>(made);
        }
        return VLTryLockFolder(fd);
    });
    auto saving = std::async(std::launch::async, [&] { return save(*document, package); });
    if (saving.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        ADD_FAILURE() << "the save waits for the lock";
        if (holder)
            holder->end();
    }
    EXPECT_TRUE(saving.get());
    ASSERT_TRUE(holder && holder->holds());
    EXPECT_EQ(savedWidth(package), 24);
    holder->end();
    EXPECT_TRUE(savingFolders(package).empty()) << "nothing left beside the document";
}

TEST_F(KilledSave, ALeftoverIsRemovedWhenItsWriterIsGoneWithLocksOrWithout) {
    const auto self = VLThisStagingWriter();
    ASSERT_TRUE(self) << "this system tells who a process is";
    VLStagingWriter earlierBoot = *self, otherNamespace = *self, otherMachine = *self, numberUsedAgain = *self;
    earlierBoot.boot = "0123456789ab";
    earlierBoot.bootTime -= 86400;
    otherNamespace.boot = "0123456789ab";
    otherMachine.machine = "0123456789ab";
    numberUsedAgain.processStart += 1;
    const struct {
        const char* writer;
        std::string name; // the part between ".Trip.velora.saving-" and the unique letters
        bool removedWithoutLocks;
        bool removedWithLocks; // and no process holds the folder's lock
    } cases[] = {
        {"this process, still saving", VLStagingWriterTag(*self) + "-", false, false},
        {"a process that ended", VLStagingWriterTag(endedProcess(*self, true)) + "-", true, true},
        {"a process that ended, not yet waited for", VLStagingWriterTag(endedProcess(*self, false)) + "-", true, true},
        {"another process that now has the writer's number", VLStagingWriterTag(numberUsedAgain) + "-", true, true},
        {"a process of an earlier boot", VLStagingWriterTag(earlierBoot) + "-", true, true},
        {"a process of this boot in another namespace", VLStagingWriterTag(otherNamespace) + "-", false, true},
        {"a process of another machine", VLStagingWriterTag(otherMachine) + "-", false, true},
        {"a save that did not name its writer", "", false, true},
        {"no save's folder: a damaged writer", "0123456789ab-zz-1-2-3-", false, false},
    };
    for (const bool locks : {false, true}) {
        LockerInForce locker(locks ? VLFolderLocker() : VLFolderLocker(noLocks));
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.writer) + (locks ? ", with locks" : ", without locks"));
            const fs::path leftover = folder.path() / (".Trip.velora.saving-" + c.name + "a1B2c3");
            fs::create_directories(leftover / "Contents");
            const fs::path aside = leftover.string() + ".old";
            fs::create_directories(aside);
            const bool removed = locks ? c.removedWithLocks : c.removedWithoutLocks;
            EXPECT_EQ(VLRemoveAbandonedSaves(package), removed ? 2u : 0u);
            EXPECT_NE(fs::exists(leftover), removed);
            EXPECT_NE(fs::exists(aside), removed);
            // The next case finds the document alone again.
            fs::remove_all(leftover);
            fs::remove_all(aside);
        }
    }
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    } // the zombie
}

TEST_F(KilledSave, WithoutLocksTheNextSaveRemovesWhatAKilledSaveLeftButNeverARunningSavesFolder) {
    LockerInForce locker(noLocks); // in the saves of the child processes too

    // One save in another process is still writing; another one was killed after it had begun.
    SaveInAnotherProcess running(*makeDocument(24), package, "flush package");
    ASSERT_TRUE(running.held());
    const auto runningFolder = savingFolders(package);
    ASSERT_EQ(runningFolder.size(), 1u);
    {
        SaveInAnotherProcess killed(*document, package, "data.archive");
        ASSERT_TRUE(killed.held());
        killed.kill();
    }
    ASSERT_EQ(savingFolders(package).size(), 2u) << "the killed save started beside the running one";

    document->setRenderSizeIgnoringProportion(20, 12);
    ASSERT_TRUE(save(*document, package));
    EXPECT_EQ(savedWidth(package), 20);
    EXPECT_EQ(savingFolders(package), runningFolder) << "the killed save's folder is removed, the running one's kept";
    EXPECT_TRUE(fs::exists(runningFolder[0] / "data.archive"));

    EXPECT_EQ(running.goOn(), 0);
    EXPECT_EQ(savedWidth(package), 24);
    EXPECT_TRUE(savingFolders(package).empty());
}
