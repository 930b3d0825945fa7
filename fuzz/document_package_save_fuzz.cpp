// A whole document package (see package_image.h), opened and then saved in place, as a user would a document
// someone sent them. Beside it lies a folder of the user's own files; the target fails when the open or the save
// read any of them (other than a movie the document references outside itself, which a user may keep anywhere),
// changed any of them, or carried any of their bytes into the saved package. The files are watched with inotify
// while the package is opened and saved.
#include "package_image.h"

#include "NSBitmapImageRep.h"
#include "PMMovieTexture.h"
#include "VLDocument.h"
#include "VLDocumentArchive.h"
#include "VLDocumentPackageLayout.h"
#include "VLDocumentPackagePictures.h"
#include "VLDocumentPackageReader.h"
#include "VLDocumentPackageWriter.h"
#include "VLImageFilter.h"
#include "VLModelArchivedClasses.h"
#include "VLMorphTarget.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

/// In the user's files that carry it; found in a saved package, it was copied in.
constexpr std::string_view marker = "VELORA-PRIVATE-FILE-5c1e9";

[[noreturn]] void fault(const std::string& what) {
    std::fprintf(stderr, "document_package_save: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

void writeFile(const fs::path& path, const void* bytes, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(size));
}

void writeFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    writeFile(path, bytes.data(), bytes.size());
}

void writeFile(const fs::path& path, std::string_view text) {
    writeFile(path, text.data(), text.size());
}

/// The folder of this process (on a memory file system where there is one: saves flush every file), with the
/// user's files in "Private" and the package "Doc.velora" beside them.
struct Sandbox {
    fs::path root;
    fs::path privateFolder;
    fs::path package;
    int watcher = -1;
    std::map<int, fs::path> watched; // watch descriptor -> folder

    Sandbox() {
        for (const char* pattern : {"/dev/shm/vlfz-XXXXXX", "/tmp/velorafz-XXXXXX"}) {
            std::string path = pattern;
            static_assert(std::string_view("/dev/shm/vlfz-XXXXXX").size() == PackageImage::rootStandIn.size());
            static_assert(std::string_view("/tmp/velorafz-XXXXXX").size() == PackageImage::rootStandIn.size());
            if (::mkdtemp(path.data())) {
                root = path;
                break;
            }
        }
        if (root.empty())
            fault("no folder for the sandbox");
        privateFolder = root / "Private";
        package = root / "Doc.velora";
        fs::create_directories(privateFolder / "Folder");
        writePrivateFiles();
        watcher = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (watcher < 0)
            fault(std::string("inotify: ") + std::strerror(errno));
        for (const fs::path& folder : {privateFolder, privateFolder / "Folder"}) {
            const int descriptor = ::inotify_add_watch(watcher, folder.c_str(),
                                                       IN_OPEN | IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE |
                                                           IN_DELETE_SELF | IN_MOVED_FROM | IN_MOVED_TO | IN_MOVE_SELF);
            if (descriptor < 0)
                fault(std::string("inotify: ") + std::strerror(errno));
            watched[descriptor] = folder;
        }
    }
    ~Sandbox() {
        if (watcher >= 0)
            ::close(watcher);
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    /// Files a link or a name in a package might reach: some that carry the marker, and some that our readers
    /// would take (a picture, a data archive, a version file, filter settings).
    void writePrivateFiles() const {
        const std::string marked = std::string(marker) + "\n";
        for (const char* name : {"notes.txt", "movie.mov", "Effect.qtz"})
            writeFile(privateFolder / name, marked);
        auto picture = NSBitmapImageRep::alphaFirstBitmap(8, 6);
        for (const fs::path& path : {privateFolder / "photo.tiff", privateFolder / "Folder" / "photo.tiff"})
            if (!VLDocumentPackageWritePicture(*picture, path))
                fault("the private picture cannot be written");
        VLDocument document;
        document.filter().setType(VLImageFilter::builtinType);
        document.filter().writeToFile(privateFolder / "filter");
        VLDocumentArchiveContents contents;
        contents.hasMorphTargets = true;
        contents.morphTargets = document.morphTargets();
        writeFile(privateFolder / "data.archive", VLEncodeDocumentArchive(contents));
        writeFile(privateFolder / "version", VLDocumentPackage::versionData(VLDocumentPackage::currentVersion));
    }

    /// The package of the input, made without following a link: an entry under a link, or one whose name would
    /// lead out, is left out.
    void unpack(const std::vector<PackageImage::Entry>& entries) const {
        fs::create_directory(package);
        for (const auto& entry : entries) {
            const auto path = VLDocumentPackage::memberPath(package, entry.name);
            if (!path || entry.name.size() > PackageImage::maximumNameLength || !parentsAreFolders(*path))
                continue;
            std::error_code error;
            if (fs::symlink_status(*path, error).type() != fs::file_type::not_found)
                continue;
            std::vector<uint8_t> content = withRoot(entry.content);
            switch (entry.kind) {
            case PackageImage::Kind::file:
                writeFile(*path, content);
                break;
            case PackageImage::Kind::link: {
                const std::string target(content.begin(), content.end());
                if (!target.empty() && target.find('\0') == std::string::npos && target.size() < 4096)
                    fs::create_symlink(target, *path, error);
                break;
            }
            case PackageImage::Kind::folder:
                fs::create_directory(*path, error);
                break;
            }
        }
    }

    /// Makes the folders above `path` inside the package; false when one of them is anything but a folder.
    bool parentsAreFolders(const fs::path& path) const {
        fs::path folder = package;
        for (const fs::path& part : path.lexically_relative(package).parent_path()) {
            folder /= part;
            std::error_code error;
            const fs::file_type type = fs::symlink_status(folder, error).type();
            if (type == fs::file_type::not_found)
                fs::create_directory(folder, error);
            else if (type != fs::file_type::directory)
                return false;
        }
        return true;
    }

    std::vector<uint8_t> withRoot(std::vector<uint8_t> bytes) const {
        const std::string rootText = root.string();
        const std::string_view standIn = PackageImage::rootStandIn;
        for (auto at = bytes.begin();
             (at = std::search(at, bytes.end(), standIn.begin(), standIn.end())) != bytes.end();
             at += static_cast<std::ptrdiff_t>(standIn.size()))
            std::copy(rootText.begin(), rootText.end(), at);
        return bytes;
    }

    /// Removes everything but the user's files.
    void clear() const {
        for (const auto& entry : fs::directory_iterator(root)) {
            if (entry.path() == privateFolder)
                continue;
            std::error_code error;
            fs::remove_all(entry.path(), error);
        }
    }

    /// What happened to the user's files since the last call; fails on anything but the opening of a file in
    /// `allowed`.
    void check(const std::set<fs::path>& allowed, const char* phase) const {
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            const ssize_t length = ::read(watcher, buffer, sizeof buffer);
            if (length < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            if (length <= 0)
                fault(std::string("inotify: ") + std::strerror(errno));
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                if (event->mask & IN_Q_OVERFLOW)
                    fault("too many events to check");
                const auto folder = watched.find(event->wd);
                fs::path path = "?";
                if (folder != watched.end())
                    path = event->len ? folder->second / event->name : folder->second;
                if (event->mask & IN_OPEN) {
                    if (!(event->mask & IN_ISDIR) && allowed.count(path))
                        continue;
                    fault(std::string(phase) + " read " + path.string() + ", outside the package");
                }
                if (event->mask & IN_IGNORED)
                    continue;
                fault(std::string(phase) + " changed " + path.string() + ", outside the package");
            }
        }
    }

    /// Fails when a file of the saved package is a link or carries bytes of the user's files.
    void checkSavedPackage() const {
        for (auto it = fs::recursive_directory_iterator(package); it != fs::recursive_directory_iterator(); ++it) {
            if (it->is_symlink())
                fault("the saved package holds a link: " + it->path().string());
            if (!it->is_regular_file())
                continue;
            std::ifstream in(it->path(), std::ios::binary);
            const std::string bytes{std::istreambuf_iterator<char>(in), {}};
            if (bytes.find(marker) != std::string::npos)
                fault("the saved package holds a file of the user's: " + it->path().string());
        }
        for (const auto& entry : fs::directory_iterator(root))
            if (entry.path() != privateFolder && entry.path() != package)
                fault("the save left " + entry.path().string() + " beside the package");
    }
};

Sandbox& sandbox() {
    static Sandbox instance;
    return instance;
}

/// The movies the document references outside the package, which the reader may open where the user keeps them.
std::set<fs::path> outsideMovies(const VLDocument& document, const fs::path& package) {
    std::set<fs::path> movies;
    for (const auto& target : document.morphTargets())
        for (const auto& texture : target->textures())
            if (auto* movie = dynamic_cast<const PMMovieTexture*>(texture.get())) {
                const fs::path path = movie->absoluteMoviePath();
                std::error_code error;
                if (path.is_absolute() && !VLDocumentPackage::namesInside(package, path))
                    movies.insert(fs::weakly_canonical(path, error));
            }
    return movies;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    VLModelRegisterArchivedClasses();
    sandbox();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Sandbox& box = sandbox();
    box.clear();
    box.unpack(PackageImage::decode(data, size));
    box.check({}, "unpacking");

    VLDocument document;
    VLDocumentPackageReadReport report;
    std::string error;
    const bool opened = VLReadDocumentPackage(document, box.package, &report, &error);
    const std::set<fs::path> movies = opened ? outsideMovies(document, box.package) : std::set<fs::path>();
    box.check(movies, "opening");
    if (!opened)
        return 0;

    VLDocumentPackageWriteOptions options;
    options.writesPreviews = false; // they need an OpenGL context
    const bool saved = VLWriteDocumentPackage(document, box.package, options, &error);
    box.check({}, "saving");
    if (saved)
        box.checkSavedPackage();
    return 0;
}
