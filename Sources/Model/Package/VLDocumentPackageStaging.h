#pragma once
#include <cstddef>
#include <filesystem>
#include <string>

/// The package a path names, absolute ("A.velora/" is "A.velora"); empty for a path without a name.
std::filesystem::path VLDocumentPackageAbsolutePath(const std::filesystem::path& path);

/// Where a save of `package` (absolute) goes: a symbolic link to a package is followed to the package it leads to,
/// which is replaced in its own folder (replacing the link would turn it into a copy and leave its target stale).
/// Empty for a link that leads nowhere.
std::filesystem::path VLDocumentPackageSavePlace(const std::filesystem::path& package);

/// The folder a save writes its new package into: ".<name>.saving-<writer>-XXXXXX" beside the package, so that the
/// swap stays on one file system. It is made private (mkdtemp), names its writer (this process, see
/// VLStagingWriter; left out where the system does not tell or the name would grow too long) and is locked (an
/// flock on the folder, which the kernel drops when the process ends, however it ends) for the life of this object,
/// so that the cleanup of another save or of an open, in this process or another, knows that its save still runs:
/// by its writer, and where that cannot be seen (another machine), by its lock. The lock is only ever tried, never
/// waited for; a file system without locks leaves the writer to tell. Going, it removes itself with whatever it
/// holds then (after the swap: the old package), and only then gives up its locks.
class VLDocumentPackageStagingFolder {
public:
    /// Makes and locks the folder beside `package` (absolute); raises VLDocumentPackageFailure when it cannot.
    explicit VLDocumentPackageStagingFolder(const std::filesystem::path& package);
    ~VLDocumentPackageStagingFolder();
    VLDocumentPackageStagingFolder(const VLDocumentPackageStagingFolder&) = delete;
    VLDocumentPackageStagingFolder& operator=(const VLDocumentPackageStagingFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

    /// Locks the package about to be replaced too: after the swap it lies under a staging name (or, where the file
    /// system cannot exchange two names, under that name + ".old" for a moment), and no cleanup may take it while
    /// this save still needs it. A package another process holds, or one on a file system without locks, is left
    /// unlocked (logged): under a staging name, its writer in that name keeps it.
    void lockReplacedPackage(const std::filesystem::path& package);

    /// Leaves the folder on the disk when this object goes: it holds the only copy of the package replaced, which a
    /// failed save could not put back. The first cleanup after this process ended removes it.
    void keepOnDisk() { keptOnDisk_ = true; }

private:
    std::filesystem::path path_;
    int lock_ = -1;
    int replacedLock_ = -1;
    bool keptOnDisk_ = false;
};

/// Removes the staging folders of `package` that saves no longer running left beside it (a save killed, the power
/// lost): every ".<name>.saving-..." (and ".old") folder whose writer is gone (an ended process, an earlier boot),
/// whether locks work or not, and every one without a writer this process can see that it can lock. A folder a
/// running save is writing, in this process or another, is kept, and so is one locked elsewhere or, without locks,
/// one whose writer cannot be seen; so is everything while the package itself is not there (a save killed in the
/// middle of a swap may leave the only whole copy under a staging name). Never waits and never fails: what cannot
/// be removed is logged and left. Answers how many folders were removed.
size_t VLRemoveAbandonedSaves(const std::filesystem::path& package);

/// Whether `name` is the name of a staging folder of the package named `packageName`.
bool VLIsStagingFolderName(const std::string& name, const std::string& packageName);
