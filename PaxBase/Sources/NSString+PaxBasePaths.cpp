// Folder, temporary-file and path helpers of the text category.
#include "NSString+PaxBase.h"

#include "YKStandardFolders.h"

#include <openssl/rand.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

std::optional<std::filesystem::path> yk_documentsFolderPath() { return YKXDGUserDirectory("DOCUMENTS", "Documents"); }
std::optional<std::filesystem::path> yk_cachesFolderPath() { return YKXDGBaseDirectory("XDG_CACHE_HOME", ".cache"); }
std::optional<std::filesystem::path> yk_libraryFolderPath() {
    return YKXDGBaseDirectory("XDG_DATA_HOME", ".local/share");
}
std::optional<std::filesystem::path> yk_applicationSupportFolderPath() {
    return YKXDGBaseDirectory("XDG_DATA_HOME", ".local/share");
}
std::optional<std::filesystem::path> yk_pathToMoviesFolder() { return YKXDGUserDirectory("VIDEOS", "Videos"); }
std::optional<std::filesystem::path> yk_pathToPicturesFolder() { return YKXDGUserDirectory("PICTURES", "Pictures"); }
std::optional<std::filesystem::path> yk_pathToDesktopFolder() { return YKXDGUserDirectory("DESKTOP", "Desktop"); }

// The trailing slash matters: yk_temporaryPathWithPrefix appends the prefix straight after it.
std::string yk_temporaryDir() { return "/var/tmp/"; }

std::optional<std::filesystem::path> yk_temporaryPathWithPrefix(std::string_view prefix, std::string_view extension) {
    // The lengths are bytes, not characters. The largest sum accepted is 240, which with the seven
    // unique characters and the dot makes a file name of 248 bytes.
    if (prefix.size() + extension.size() + 9 >= 250)
        return std::nullopt;
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // Seven unique characters, made here because the C library's templates replace only six.
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[7];
        if (RAND_bytes(random, sizeof random) != 1)
            return std::nullopt;
        std::string path = yk_temporaryDir();
        path += prefix;
        // 62 is the number of letters and digits in `alphabet`; its sizeof is 63 because of the
        // closing NUL, which must not get into a name.
        for (unsigned char r : random)
            path.push_back(alphabet[r % 62]);
        // The dot is added even when the extension is empty, so the name then ends in ".".
        path += '.';
        path += extension;
        // O_CREAT with O_EXCL checks and creates in one step, so two processes can't both be given
        // the same name. Mode 0600 leaves the file to its owner alone.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return std::filesystem::path(path);
        }
        // Only a name clash is worth another attempt. Other errors, such as a missing folder or a
        // full disk, would most likely just repeat.
        if (errno != EEXIST)
            return std::nullopt;
    }
    return std::nullopt;
}

namespace {
// Path components with the root "/" as the first one; empty components (doubled or trailing slashes) drop out.
std::vector<std::string_view> pathComponents(std::string_view path) {
    // The parts are views into the caller's buffer, which must outlive them.
    std::vector<std::string_view> parts;
    if (path.starts_with('/'))
        parts.push_back("/");
    std::size_t at = 0;
    // `at` may equal the size, as after a trailing slash; that round finds an empty component and
    // ends the loop. "/a//b/" gives "/", "a", "b".
    while (at <= path.size()) {
        std::size_t end = path.find('/', at);
        if (end == std::string_view::npos)
            end = path.size();
        if (end > at)
            parts.push_back(path.substr(at, end - at));
        at = end + 1;
    }
    return parts;
}
} // namespace

std::string yk_relativePathFrom(std::string_view path, std::string_view base) {
    const auto from = pathComponents(base);
    const auto to = pathComponents(path);
    if (to.empty())
        return {};
    // `to` is not empty here, so the unsigned subtraction can't wrap. Components are compared as
    // text, and "." or ".." get no special treatment.
    const std::size_t limit = std::min(from.size(), to.size() - 1);
    std::size_t shared = 0;
    while (shared < limit && from[shared] == to[shared])
        ++shared;
    // Two absolute paths share at least "/", so this is reached with a relative or empty `base`,
    // or when `path` is the root itself.
    if (shared == 0 && to.front() == "/")
        return std::string(path); // no way up from a relative folder to the root
    std::string out;
    auto append = [&out](std::string_view part) {
        if (!out.empty())
            out.push_back('/');
        out += part;
    };
    // One ".." for each folder of `base` below the shared part, then the rest of `path`. From
    // "/a/b/c" to "/a/d/x" the shared parts are "/" and "a", which gives "../../d/x".
    for (std::size_t i = shared; i < from.size(); ++i)
        append("..");
    for (std::size_t i = shared; i < to.size(); ++i)
        append(to[i]);
    return out;
}

std::string yk_sanitizedFileNameWithReplacementString(std::string_view name, std::string_view replacement) {
    static constexpr std::string_view unsafe = "/\\?%*|\"<>";
    std::string out;
    // Going byte by byte can't split a character, because the bytes of a multi-byte UTF-8
    // character are all 0x80 or above and the searched ones are ASCII. The replacement is not
    // searched in turn, and an empty one simply drops the character.
    for (char c : name) {
        if (unsafe.find(c) != std::string_view::npos)
            out += replacement;
        else
            out.push_back(c);
    }
    return out;
}
