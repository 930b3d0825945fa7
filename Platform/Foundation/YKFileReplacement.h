#pragma once
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>

/// Writes a file so that, whatever happens, the target holds either its old content or the complete new one:
/// the new content goes to a temporary file in the target's folder (same file system, so the rename is atomic),
/// is flushed to the disk, and is then renamed over the target. On any failure the temporary file is removed,
/// the target is left untouched and `error` (when given) says why. An existing target keeps its permissions.
///
/// `write` fills the temporary file named by its argument (an empty file already created) and returns false,
/// setting the error, when it cannot.
using YKFileWriter = std::function<bool(const std::filesystem::path& temporary, std::string* error)>;
bool YKReplaceFile(const std::filesystem::path& target, const YKFileWriter& write, std::string* error = nullptr);

/// The same for a block of bytes.
bool YKReplaceFileWithBytes(const std::filesystem::path& target, std::string_view bytes,
                            std::string* error = nullptr);

/// YKReplaceFile in two steps, for a caller that decides later when the new content takes the target's name:
/// YKWriteFileBeside writes and flushes it in a temporary file beside the target and answers that file's path (an
/// empty path, nothing left behind and the reason in `error` when it cannot); YKMoveFileInto gives the temporary
/// file the permissions of an existing target and renames it over the target, removing it when that fails.
std::filesystem::path YKWriteFileBeside(const std::filesystem::path& target, const YKFileWriter& write,
                                        std::string* error = nullptr);
bool YKMoveFileInto(const std::filesystem::path& temporary, const std::filesystem::path& target,
                    std::string* error = nullptr);

/// Writes all of `bytes` to an open descriptor, resuming after interruptions and short writes; false (errno set)
/// when the system refuses or writes nothing.
bool YKWriteAll(int descriptor, std::string_view bytes);

/// A writer that fills the temporary file with `bytes`, which must stay valid while it is used.
YKFileWriter YKBytesFileWriter(std::string_view bytes);

/// A new, empty file with a unique name beside `target` (".<name>.XXXXXX" in the same folder); an empty path
/// when the folder cannot be written.
std::filesystem::path YKTemporaryFileBeside(const std::filesystem::path& target);

/// The process's file-creation mask (umask), read without changing it: a new file gets 0666 and a new folder 0777
/// without these bits.
mode_t YKFileCreationMask();
