#pragma once
#include <filesystem>
#include <optional>

/// Where a package that a window read or wrote is now. The window holds the package folder open, and an open folder
/// follows the package when it is renamed or moved on its disk (in a file manager, to another folder, to the trash);
/// the system tells an open folder's present path. A save that finds its package elsewhere than where the window
/// read it then knows, instead of writing a new package at the old path. Move-only; the folder is closed with it.
class VLPackagePlace {
public:
    VLPackagePlace() = default;
    /// Holds the folder at `package` open; knows nothing when it cannot be opened.
    explicit VLPackagePlace(const std::filesystem::path& package);
    ~VLPackagePlace();
    VLPackagePlace(VLPackagePlace&& other) noexcept;
    VLPackagePlace& operator=(VLPackagePlace&& other) noexcept;
    VLPackagePlace(const VLPackagePlace&) = delete;
    VLPackagePlace& operator=(const VLPackagePlace&) = delete;

    /// The folder's path now; nullopt when it is not known: nothing held, the folder deleted, or a system that does
    /// not tell.
    std::optional<std::filesystem::path> now() const;
    /// Whether a folder is held and is still on its disk (not deleted).
    bool holdsAFolder() const;
    /// Whether the held folder is the one at `package`: the same folder on the same disk, whatever path each was
    /// reached by.
    bool holds(const std::filesystem::path& package) const;

private:
    int folder_ = -1;
};

/// Whether `path` lies in a desktop trash ("Trash/files" in the user's data folder, ".Trash-<uid>/files" or
/// ".Trash/<uid>/files" at the top of a disk): a package put there was deleted by the user, though it still exists.
bool VLIsInTrash(const std::filesystem::path& path);
