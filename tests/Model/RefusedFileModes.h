#pragma once
#include <filesystem>

/// While it lives, every file and folder under `folder` refuses a change of its mode with `systemError`, as a disk
/// that keeps no mode per file does: the kernel's FAT refuses modes it cannot store (EPERM), a FAT or exFAT disk
/// reached through FUSE any change at all (ENOSYS, "Function not implemented"). The process's chmod, fchmod and
/// fchmodat stand in for the system's (see RefusedFileModes.cpp), so no mount and no privilege is needed. One at a
/// time; the test's own thread only.
class RefusedFileModes {
public:
    RefusedFileModes(const std::filesystem::path& folder, int systemError);
    ~RefusedFileModes();
    RefusedFileModes(const RefusedFileModes&) = delete;
    RefusedFileModes& operator=(const RefusedFileModes&) = delete;

    /// How many changes of mode were refused so far.
    int refusals() const;
};
