#pragma once
#include <filesystem>
#include <system_error>

/// Copies the bytes of the file `from` into the file `to` (made, or emptied when it exists), and nothing else: not
/// the source's mode, owner or times. The copy has the mode of any new file of the user's (an existing `to` keeps
/// its own). A file system that keeps no mode per file (FAT, exFAT, most FUSE file systems) refuses to be given
/// one, and a document saved there must not fail for the mode its files happened to have elsewhere.
///
/// False when the system refused a read or a write; `error` then holds the system's reason (an errno value of the
/// generic category) and `to` is removed, so that no partial copy is left behind.
bool YKCopyFileContents(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& error);
