#pragma once
#include <functional>

/// What a try for a folder's lock came to; the try never waits.
enum class VLFolderLockResult {
    locked,        ///< this open folder holds the lock now (until it is closed)
    heldElsewhere, ///< another open of the folder, in this process or another, holds it
    unsupported,   ///< the file system gives no locks (NFS without its lock service, some user-space ones)
};

/// Tries to take the exclusive lock of the open folder `fd` (flock) without waiting.
VLFolderLockResult VLTryLockFolder(int fd);

/// How the staging of saves locks folders: VLTryLockFolder, unless replaced here (tests stand in file systems
/// without locks). An empty function puts VLTryLockFolder back.
using VLFolderLocker = std::function<VLFolderLockResult(int fd)>;
void VLSetFolderLocker(VLFolderLocker locker);
/// Tries the lock through the locker in force.
VLFolderLockResult VLLockFolderForStaging(int fd);
