/*
 * Replaces files by writing a hidden temporary beside the target, flushing it and renaming it over
 * the target. YKReplaceFile chains the two halves: YKWriteFileBeside creates the temporary, runs
 * the caller's writer on it and flushes it, and YKMoveFileInto copies the target's permissions and
 * renames. An empty path from the first half means failure and stops the second. The byte version
 * differs only in supplying a ready-made writer.
 */
#include "YKFileReplacement.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
void setError(std::string* error, const std::string& text) {
    if (error)
        *error = text;
}

// fsync before the rename: otherwise a crash shortly after can leave the renamed file empty on disk.
bool syncFile(const fs::path& path, std::string* error) {
    // A read-only descriptor is enough: fsync flushes the file's data, whichever descriptor wrote
    // it.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        setError(error, "cannot open " + path.string() + ": " + std::strerror(errno));
        return false;
    }
    const bool synced = ::fsync(descriptor) == 0;
    // Kept because close may overwrite errno before the message is built.
    const int savedErrno = errno;
    ::close(descriptor);
    if (!synced)
        setError(error, "cannot flush " + path.string() + ": " + std::strerror(savedErrno));
    return synced;
}

} // namespace

bool YKWriteAll(int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        // Zero counts as a failure too; retrying on it could loop forever.
        if (written <= 0)
            return false;
        // After a short write only the rest is sent: if 4 of 10 bytes were taken, the next call
        // gets the remaining 6.
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

mode_t YKFileCreationMask() {
    // umask() can only be read by setting it, which would race with other threads creating files.
    if (FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        // The line holds octal digits, hence %o: "0022" gives 022, and a new file then gets 0666 &
        // ~022 = 0644.
        while (!found && std::fgets(line, sizeof line, status))
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(status);
        if (found)
            return static_cast<mode_t>(mask & 0777);
    }
    // The customary mask, used when the status file cannot be opened or has no such line.
    return 022;
}

fs::path YKTemporaryFileBeside(const fs::path& target) {
    // A bare file name has an empty parent path, which would otherwise turn the pattern into a
    // path at the root.
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::string pattern = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    // mkostemp overwrites the six X in place, so afterwards `pattern` holds the real name, which
    // is what gets returned.
    const int descriptor = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (descriptor < 0)
        return {};
    // mkostemp creates the file private to its owner; a picture or movie the user saves must get the mode any
    // new file of theirs gets, since the temporary is renamed into place as it is.
    ::fchmod(descriptor, 0666 & ~YKFileCreationMask());
    ::close(descriptor);
    return pattern;
}

fs::path YKWriteFileBeside(const fs::path& target, const YKFileWriter& write, std::string* error) {
    const fs::path temporary = YKTemporaryFileBeside(target);
    if (temporary.empty()) {
        setError(error, "cannot create a file in the folder of " + target.string() + ": " + std::strerror(errno));
        return {};
    }
    std::string reason;
    bool ok = false;
    try {
        // A writer may fail by returning false or by throwing a std::exception; either way `ok`
        // stays false and the cleanup below removes the temporary.
        ok = write(temporary, &reason);
        if (!ok && reason.empty())
            reason = "cannot write " + target.string();
    } catch (const std::exception& e) {
        reason = e.what();
    }
    if (ok)
        ok = syncFile(temporary, &reason);
    if (!ok) {
        // The removal has its own error code, so the caller still gets the reason of the first
        // failure.
        std::error_code code;
        fs::remove(temporary, code);
        setError(error, reason);
        return {};
    }
    return temporary;
}

bool YKMoveFileInto(const fs::path& temporary, const fs::path& target, std::string* error) {
    struct stat existing {};
    // The mask drops the file type bits: 0100640 becomes 0640. The mode is set before the rename,
    // so the target's name does not show the temporary's mode in between.
    if (::stat(target.c_str(), &existing) == 0)
        ::chmod(temporary.c_str(), existing.st_mode & 07777);
    std::error_code code;
    fs::rename(temporary, target, code);
    if (!code)
        return true;
    // The message must be built before the removal, which reuses `code`.
    setError(error, "cannot replace " + target.string() + ": " + code.message());
    fs::remove(temporary, code);
    return false;
}

bool YKReplaceFile(const fs::path& target, const YKFileWriter& write, std::string* error) {
    const fs::path temporary = YKWriteFileBeside(target, write, error);
    return !temporary.empty() && YKMoveFileInto(temporary, target, error);
}

YKFileWriter YKBytesFileWriter(std::string_view bytes) {
    return [bytes](const fs::path& temporary, std::string* reason) {
        // There is no O_CREAT: the file must already exist, as YKWriteFileBeside arranges before
        // calling a writer.
        const int descriptor = ::open(temporary.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (descriptor < 0) {
            setError(reason, "cannot open " + temporary.string() + ": " + std::strerror(errno));
            return false;
        }
        const bool written = YKWriteAll(descriptor, bytes);
        const int savedErrno = errno;
        // Closed even after a failed write, and its result counts, since some file systems report
        // a write error only here.
        const bool closed = ::close(descriptor) == 0;
        if (!written || !closed) {
            setError(reason, "cannot write " + temporary.string() + ": " + std::strerror(written ? errno : savedErrno));
            return false;
        }
        return true;
    };
}

bool YKReplaceFileWithBytes(const fs::path& target, std::string_view bytes, std::string* error) {
    return YKReplaceFile(target, YKBytesFileWriter(bytes), error);
}
