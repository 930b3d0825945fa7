/*
 * Tries exclusive folder locks through one process-wide replaceable function, falling back to
 * flock while that function is empty.
 */
#include "VLDocumentPackageStagingLock.h"

#include <cerrno>
#include <sys/file.h>

namespace {

VLFolderLocker& lockerInForce() {
    static VLFolderLocker locker;
    return locker;
}

} // namespace

VLFolderLockResult VLTryLockFolder(int fd) {
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return VLFolderLockResult::locked;
        // Without this retry, an interrupting signal would be reported as unsupported.
        if (errno == EINTR)
            continue;
        // Every other errno, even EBADF for a closed descriptor, becomes unsupported.
        return errno == EWOULDBLOCK ? VLFolderLockResult::heldElsewhere : VLFolderLockResult::unsupported;
    }
}

void VLSetFolderLocker(VLFolderLocker locker) {
    lockerInForce() = std::move(locker);
}

VLFolderLockResult VLLockFolderForStaging(int fd) {
    const VLFolderLocker& locker = lockerInForce();
    return locker ? locker(fd) : VLTryLockFolder(fd);
}
