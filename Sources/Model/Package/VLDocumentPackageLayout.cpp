/*
 * Builds the names of a package's files, decides whether a path stays inside the package, and
 * reads its version and whole files up to a size limit. Paths are judged either by their text
 * (`memberPath`, `namesInside`) or with links followed on the disk (`resolvesInside`), and
 * `leadsOut` combines the two. `readVersion` takes the bytes from `readWholeFile` to
 * `versionFromData`. Path checks answer false or nullopt on bad input, while the reading functions
 * raise a VLDocumentPackageFailure.
 */
#include "VLDocumentPackageLayout.h"

#include "NSArchiver.h"
#include "NSException.h"
#include "NSNumber.h"
#include "NSUnarchiver.h"
#include "VLDocumentPackageFailure.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <cstdio>
#include <fstream>

namespace fs = std::filesystem;

namespace VLDocumentPackage {

namespace {

// What the user reads of a package whose files are there but hold no document this program can read, and of one
// whose files cannot be read at all.
constexpr const char* damaged = "open_document_damaged";
constexpr const char* unreadable = "open_document_unreadable";

} // namespace

std::string pictureFileName(uint64_t n) {
    return "Image" + std::to_string(n) + ".tiff";
}

// `extension` comes without its dot: 3 and "mov" give "Movie3.mov".
std::string movieFileName(uint64_t n, const std::string& extension) {
    std::string name = "Movie" + std::to_string(n);
    if (!extension.empty())
        name += "." + extension;
    return name;
}

std::optional<fs::path> memberPath(const fs::path& package, const std::string& name) {
    // The system's file calls end a name at the first NUL, so a name holding one would open
    // another file than the one checked here.
    if (name.empty() || name.find('\0') != std::string::npos)
        return std::nullopt;
    const fs::path relative(name);
    if (relative.is_absolute() || relative.has_root_name() || relative.has_root_directory())
        return std::nullopt;
    // A trailing separator shows up as an empty last part, so "Movies/" is refused as well as
    // "../x".
    for (const fs::path& part : relative)
        if (part.empty() || part == "." || part == "..")
            return std::nullopt;
    return package / relative;
}

namespace {
// Compares part by part, not by characters, so "/a/Doc2" is not within "/a/Doc". A path equal to
// `root` counts as within. `root` must have no trailing separator, whose empty last part would
// match nothing.
bool within(const fs::path& root, const fs::path& path) {
    return std::mismatch(root.begin(), root.end(), path.begin(), path.end()).first == root.end();
}

/// The path absolute, with "." and ".." worked out and no trailing separator; no link followed.
fs::path lexicalAbsolute(const fs::path& path) {
    std::error_code error;
    fs::path absolute = fs::absolute(path, error).lexically_normal();
    // Normalizing can leave a trailing separator: "/a/b/.." becomes "/a/", which has an empty file
    // name and is cut to "/a" below. The root itself also has an empty file name and is kept.
    if (!absolute.filename().empty() || absolute == absolute.root_path())
        return absolute;
    return absolute.parent_path();
}
} // namespace

bool resolvesInside(const fs::path& package, const fs::path& path) {
    std::error_code error;
    const fs::path root = fs::canonical(package, error);
    if (error)
        return false;
    // Unlike `canonical`, this accepts a path whose last parts do not exist yet, so a file still
    // to be written can be judged too.
    const fs::path resolved = fs::weakly_canonical(path, error);
    if (error)
        return false;
    return within(root, resolved);
}

bool namesInside(const fs::path& package, const fs::path& path) {
    if (path.empty())
        return false;
    const fs::path named = lexicalAbsolute(path);
    if (within(lexicalAbsolute(package), named))
        return true;
    // A package opened through a link has two names. Opened as "/link/Doc" but really at
    // "/data/Doc", it also owns "/data/Doc/Movie1.mov", which the comparison above misses.
    std::error_code error;
    const fs::path real = fs::canonical(package, error);
    return !error && within(real, named);
}

// Also true when the package cannot be resolved, since `resolvesInside` then answers false.
bool leadsOut(const fs::path& package, const fs::path& path) {
    return namesInside(package, path) && !resolvesInside(package, path);
}

std::vector<uint8_t> versionData(int32_t version) {
    return NSArchiver::archivedDataWithRootObject(NSNumber::numberWithInt(version));
}

int32_t versionFromData(const std::vector<uint8_t>& bytes) {
    NSObjectPtr root;
    try {
        root = NSUnarchiver::unarchiveObjectWithData(bytes);
    } catch (const NSException& e) {
        VLDocumentPackageFailure::raise(damaged,
                                        "The document's version file cannot be read (" + std::string(e.what()) + ").");
    }
    auto number = std::dynamic_pointer_cast<NSNumber>(root);
    if (!number)
        VLDocumentPackageFailure::raise(damaged, "The document's version file holds no version number.");
    // Compare the full value: a huge number must not wrap round into the accepted range. A real number is checked
    // before it becomes an integer: a NaN or a value beyond every integer has no integer to become.
    int64_t version = 0;
    std::string shown;
    if (number->isReal()) {
        const double real = number->doubleValue();
        if (!std::isfinite(real) || real != std::trunc(real))
            VLDocumentPackageFailure::raise(damaged, "The document's version is not a whole number.");
        // Clamping to 0 ... 6 keeps the conversion defined and leaves a value outside the range
        // still outside it: 1e300 becomes 6 and is reported as newer, -3 becomes 0 and as not
        // valid. `shown` keeps the number as it was stored.
        version = static_cast<int64_t>(std::clamp(real, double(oldestVersion - 1), double(currentVersion + 1)));
        std::ostringstream text;
        text << real;
        shown = text.str();
    } else {
        version = number->longLongValue();
        shown = std::to_string(version);
    }
    if (version < oldestVersion)
        VLDocumentPackageFailure::raise(damaged, "The document's version " + shown + " is not a valid version.");
    if (version > currentVersion)
        VLDocumentPackageFailure::raise("open_document_newer", "The document was saved by a newer version of the "
                                                               "program (document version " +
                                                                   shown + ").");
    return static_cast<int32_t>(version);
}

int32_t readVersion(const fs::path& package) {
    const fs::path file = package / versionFileName;
    std::error_code error;
    // The link itself is looked at, so a dangling link named "version" counts as present and fails
    // in `readWholeFile` instead of passing for a version-1 document.
    const fs::file_status status = fs::symlink_status(file, error);
    if (status.type() == fs::file_type::not_found)
        return oldestVersion;
    return versionFromData(readWholeFile(file, maximumVersionFileSize));
}

std::vector<uint8_t> readWholeFile(const fs::path& path, std::uintmax_t limit) {
    std::error_code error;
    // A missing file, a folder and a pipe all end here; a link to a regular file passes.
    if (!fs::is_regular_file(path, error))
        VLDocumentPackageFailure::raise(damaged, "\"" + path.filename().string() + "\" is not a file.");
    const std::uintmax_t size = fs::file_size(path, error);
    if (error)
        VLDocumentPackageFailure::raise(unreadable, "\"" + path.filename().string() + "\" cannot be read (" +
                                                        error.message() + ").");
    // Checked before the buffer is allocated, so an oversized file costs no memory. A file of
    // exactly `limit` bytes is accepted.
    if (size > limit)
        VLDocumentPackageFailure::raise(damaged, "\"" + path.filename().string() + "\" is too large (" +
                                                     std::to_string(size) + " bytes).");
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes(static_cast<std::size_t>(size));
    // A file that shrank since its size was taken gives a short read and fails here.
    if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
        VLDocumentPackageFailure::raise(unreadable, "\"" + path.filename().string() + "\" cannot be read.");
    return bytes;
}

} // namespace VLDocumentPackage
