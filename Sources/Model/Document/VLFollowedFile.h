#pragma once
#include <filesystem>

/// A file held open for its path only, so that it is found again after it, or a folder above it, was renamed or
/// moved on its disk: a document's image effect lives in its package, which the user may rename in a file manager
/// or a shell while the document is open. Move-only; the file is let go with it.
class VLFollowedFile {
public:
    VLFollowedFile() = default;
    /// Holds the file at `path`; holds nothing when there is none (or it cannot be opened).
    explicit VLFollowedFile(const std::filesystem::path& path);
    ~VLFollowedFile();
    VLFollowedFile(VLFollowedFile&& other) noexcept;
    VLFollowedFile& operator=(VLFollowedFile&& other) noexcept;
    VLFollowedFile(const VLFollowedFile&) = delete;
    VLFollowedFile& operator=(const VLFollowedFile&) = delete;

    /// The path it was held at while a file is there, else where the held file is now; empty when it was deleted,
    /// nothing is held, or the system does not tell.
    std::filesystem::path now() const;

private:
    std::filesystem::path path_;
    int file_ = -1;
};
