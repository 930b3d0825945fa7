/*
 * Reduces a package folder to a stamp of file metadata and content digests, then compares stamps
 * to tell whether the package on the disk is still the one a caller knew. Stamping goes from the
 * folder to its data archive and version file, with each file's metadata and bytes read through
 * one descriptor. Equality is the strict comparison behind the state check; holdsSameDocument
 * looks only at sizes and digests, so it also matches a copy made elsewhere. Nothing is cached:
 * every state check reads both files again.
 */
#include "VLDocumentPackageStamp.h"

#include "VLDocumentPackageLayout.h"
#include "VLFileDigest.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>


namespace {

// The types statfs gives file systems that do not keep file numbers (linux/magic.h).
constexpr uint32_t msdosType = 0x4d44;
constexpr uint32_t exfatType = 0x2011BAB0;
constexpr uint32_t fuseType = 0x65735546;
constexpr uint32_t smbType = 0x517B;
constexpr uint32_t cifsType = 0xFF534D42;
constexpr uint32_t smb2Type = 0xFE534D42;
constexpr uint32_t overlayType = 0x794c7630;

VLDocumentPackageStamp::Entry entryOf(const struct stat& info) {
    VLDocumentPackageStamp::Entry entry;
    entry.exists = true;
    entry.inode = uint64_t(info.st_ino);
    // A folder's size and time stay zero, so without file numbers two existing folders compare
    // equal.
    if (!S_ISDIR(info.st_mode)) {
        entry.size = int64_t(info.st_size);
        entry.modifiedSeconds = int64_t(info.st_mtim.tv_sec);
        entry.modifiedNanoseconds = int64_t(info.st_mtim.tv_nsec);
    }
    return entry;
}

/// The entry of the file at `path`: its number, size and time as the file that was read for its digest has them.
VLDocumentPackageStamp::Entry fileEntryOf(const std::filesystem::path& path, std::uintmax_t largestRead) {
    struct stat info {};
    // O_NONBLOCK keeps the open from hanging when a FIFO without a writer lies at this path.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    // A file that exists but cannot be opened still yields its metadata, with an empty digest; a
    // missing one yields exists = false.
    if (fd < 0)
        return ::stat(path.c_str(), &info) == 0 ? entryOf(info) : VLDocumentPackageStamp::Entry{};
    VLDocumentPackageStamp::Entry entry;
    if (::fstat(fd, &info) == 0) {
        entry = entryOf(info);
        // Only a file of ours is read: anything else in its place differs by its size already.
        if (S_ISREG(info.st_mode) && std::uintmax_t(info.st_size) <= largestRead)
            entry.digest = VLDigestOfOpenFile(fd);
    }
    ::close(fd);
    return entry;
}

bool sameEntry(const VLDocumentPackageStamp::Entry& a, const VLDocumentPackageStamp::Entry& b, bool byNumber) {
    if (a.exists != b.exists)
        return false;
    // Two empty digests count as equal here, so unread files are told apart by number, size and
    // time alone.
    return !a.exists ||
           ((!byNumber || a.inode == b.inode) && a.size == b.size && a.modifiedSeconds == b.modifiedSeconds &&
            a.modifiedNanoseconds == b.modifiedNanoseconds && a.digest == b.digest);
}

} // namespace

bool VLDocumentPackageStamp::operator==(const VLDocumentPackageStamp& other) const {
    // One stamp without lasting numbers is enough to leave them out for all three entries.
    const bool byNumber = fileNumbersKept && other.fileNumbersKept;
    return sameEntry(folder, other.folder, byNumber) && sameEntry(archive, other.archive, byNumber) &&
           sameEntry(version, other.version, byNumber);
}

bool VLDocumentPackageStamp::holdsSameDocument(const VLDocumentPackageStamp& other) const {
    const auto sameBytes = [](const Entry& a, const Entry& b) {
        // An empty digest proves nothing about the bytes, so it never matches, not even another
        // empty one.
        return a.exists == b.exists && (!a.exists || (a.size == b.size && !a.digest.empty() && a.digest == b.digest));
    };
    // The archive must exist in both stamps, while a version file missing from both is accepted.
    return archive.exists && sameBytes(archive, other.archive) && sameBytes(version, other.version);
}

bool VLFileSystemKeepsFileNumbers(uint32_t fileSystemType) {
    switch (fileSystemType) {
    case msdosType:
    case exfatType:
    case fuseType:
    case smbType:
    case cifsType:
    case smb2Type:
    case overlayType:
        return false;
    default:
        return true;
    }
}

// The path is not part of the stamp, so one taken of a staging folder still matches after the
// folder is renamed into place.
std::optional<VLDocumentPackageStamp> VLDocumentPackageStampOf(const std::filesystem::path& package) {
    struct stat info {};
    if (::stat(package.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return std::nullopt;
    VLDocumentPackageStamp stamp;
    stamp.folder = entryOf(info);
    struct statfs fileSystem {};
    // The cast keeps the low 32 bits, so a sign-extended 0xFFFFFFFFFF534D42 still equals cifsType.
    // If statfs fails, numbers are compared.
    if (::statfs(package.c_str(), &fileSystem) == 0)
        stamp.fileNumbersKept = VLFileSystemKeepsFileNumbers(uint32_t(fileSystem.f_type));
    stamp.archive =
        fileEntryOf(package / VLDocumentPackage::dataArchiveName, VLDocumentPackage::maximumDataArchiveSize);
    stamp.version =
        fileEntryOf(package / VLDocumentPackage::versionFileName, VLDocumentPackage::maximumVersionFileSize);
    return stamp;
}

VLDocumentPackageState VLDocumentPackageStateAt(const std::filesystem::path& package,
                                                const std::optional<VLDocumentPackageStamp>& recorded) {
    const auto now = VLDocumentPackageStampOf(package);
    // A plain file at the path counts as missing too.
    if (!now)
        return VLDocumentPackageState::missing;
    return !recorded || *now == *recorded ? VLDocumentPackageState::unchanged : VLDocumentPackageState::changed;
}
