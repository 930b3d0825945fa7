#pragma once
#include <filesystem>

/// What a file dialog is about; each kind remembers the folder the user last chose a file in.
enum class VLDialogFolderKind {
    /// Pictures and movies given to a document.
    media,
    /// Documents opened and saved, and the other files a document uses (image-effect compositions).
    documents,
};

/// Where a dialog of `kind` starts: the folder of the user's last choice of that kind while it still exists,
/// else the user's Pictures folder (media) or Documents folder (documents), else the home folder. Never the
/// working folder of the process, which means nothing to the user.
std::filesystem::path VLDialogStartFolder(VLDialogFolderKind kind);
/// Where a dialog starts when its caller has a folder in mind: the nearest folder that exists of `preferred` (an
/// absolute path) and the folders holding it, the root aside; else where a dialog of `kind` starts.
std::filesystem::path VLDialogStartFolder(VLDialogFolderKind kind, const std::filesystem::path& preferred);
/// Notes the folder of `chosen` (a file, or a folder for a document package) as the last one of `kind`, kept in
/// the user's defaults.
void VLNoteDialogChoice(VLDialogFolderKind kind, const std::filesystem::path& chosen);
