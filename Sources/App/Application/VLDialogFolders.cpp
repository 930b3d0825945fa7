/*
 * Picks the folder a file dialog starts in and remembers the last one used, separately for media
 * and for documents. VLNoteDialogChoice stores a folder in the user defaults, and
 * VLDialogStartFolder reads it back, checking again that it still exists.
 */
#include "VLDialogFolders.h"

#include "NSUserDefaults.h"
#include "YKStandardFolders.h"

namespace fs = std::filesystem;

namespace {

const char* defaultsKey(VLDialogFolderKind kind) {
    return kind == VLDialogFolderKind::media ? "VLLastMediaFolder" : "VLLastDocumentFolder";
}

bool isFolder(const fs::path& path) {
    // The error code overload does not throw, so a path that cannot be examined simply counts as
    // no folder.
    std::error_code error;
    return !path.empty() && path.is_absolute() && fs::is_directory(path, error);
}

} // namespace

fs::path VLDialogStartFolder(VLDialogFolderKind kind) {
    if (const auto last = NSUserDefaults::standardUserDefaults().stringForKey(defaultsKey(kind)); last && isFolder(*last))
        return *last;
    const auto standard = kind == VLDialogFolderKind::media ? YKXDGUserDirectory("PICTURES", "Pictures")
                                                            : YKXDGUserDirectory("DOCUMENTS", "Documents");
    if (standard && isFolder(*standard))
        return *standard;
    if (const auto home = YKHomeDirectory(); home && isFolder(*home))
        return *home;
    return fs::path("/");
}

// Climbs to the nearest existing folder: for /home/a/new/out with only /home/a present, that is
// /home/a. The climb stops before the root, and a relative or empty path goes straight to the
// remembered folder.
fs::path VLDialogStartFolder(VLDialogFolderKind kind, const fs::path& preferred) {
    // A folder still to be made (a new document's render folder, say) starts the dialog where it would go.
    if (preferred.is_absolute())
        for (fs::path folder = preferred.lexically_normal(); folder.has_relative_path(); folder = folder.parent_path())
            if (isFolder(folder))
                return folder;
    return VLDialogStartFolder(kind);
}

void VLNoteDialogChoice(VLDialogFolderKind kind, const fs::path& chosen) {
    std::error_code error;
    const fs::path absolute = fs::absolute(chosen, error);
    if (error || absolute.empty())
        return;
    // The parent is kept, so choosing /home/a/clip.mov stores /home/a.
    const fs::path folder = absolute.has_parent_path() ? absolute.parent_path() : absolute;
    if (isFolder(folder))
        NSUserDefaults::standardUserDefaults().setObject(NSPropertyListValue(folder.string()), defaultsKey(kind));
}
