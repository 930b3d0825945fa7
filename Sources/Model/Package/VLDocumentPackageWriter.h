#pragma once
#include <filesystem>
#include <functional>
#include <string>

class VLDocument;
struct VLDocumentPackageStamp;

/// How a save runs; the defaults are what the program uses.
struct VLDocumentPackageWriteOptions {
    /// Asked before each step of the save with the step's name ("picture Image1.tiff", "movie Movie2.mov",
    /// "version", "data.archive", "filter", "composition", "PkgInfo", "preview", "thumbnail", then "flush <name>"
    /// for every file and folder of the new package, "swap", and "flush folder" for the folder holding it);
    /// answering false makes that step fail as a full disk would. Tests use it to interrupt a save at every step.
    /// Once the new package is swapped into place, and found whole there, the save has succeeded: a failure to flush
    /// its folder then is logged, not reported.
    std::function<bool(const std::string& step)> allowStep;
    /// Whether to render the preview pictures (they need an OpenGL context; a save without them is complete).
    bool writesPreviews = true;
    /// Whether a picture the package already holds, unchanged, is carried into the new package (see
    /// VLWriteDocumentPackage) rather than encoded again; false encodes every picture.
    bool carriesUnchangedPictures = true;
    /// Told, in one sentence for the user, of what the saved document lacks though it names it: the image effect's
    /// composition file when it is missing. The save itself succeeds.
    std::function<void(const std::string& sentence)> tellLeftOut;
    /// Called once the new package is in place at `package`, before the save checks that the disk kept what was
    /// written there. Tests act there as a disk that loses a renamed folder's content.
    std::function<void(const std::filesystem::path& package)> afterSwap;
};

/// Saves the document as a package of the current version at `package`.
///
/// The new package is written into a fresh folder beside `package` (".<name>.saving-XXXXXX", locked while the save
/// runs), flushed to the disk, and swapped into place only once every file is written, so an interrupted or failed
/// save leaves the last good document as it was; files of the old package that the new one does not hold (pictures
/// of removed textures, old previews) go with it. Such folders left beside the package by saves that were killed
/// are removed first (see VLRemoveAbandonedSaves). Every write failure fails the save: false, and nothing at
/// `package` changed; `error` then holds one sentence for the user that names the package and says what to do, the
/// full reason goes to the log. On success `written`, when given, receives the stamp of the package put in place.
/// Once in place, the package is checked to hold every file that was written, of the sizes written, and the data
/// archive and version file with the bytes written: a disk that loses what is renamed on it (some user-space drivers
/// do) fails the save, and the package it replaced is put back where the disk allows it.
/// The new package keeps the permissions of the one it replaces; a new one gets those of any new folder. A
/// symbolic link to a package saves the package it leads to.
///
/// Each picture texture is written as "Image<n>.tiff", n counting every texture of every target from 1. A picture
/// whose texture still shows the bitmap the document's package file holds (`VLDocument::packagePictureFiles`,
/// which the read and every save record) is not encoded again: the file, once its size and digest show it
/// unchanged, is hard-linked into the new package when it lies in the package being replaced and the disk
/// allows it, else copied. Files are never written in place, so the old package stays as it was until the swap.
/// Movies
/// are copied in as "Movie<n>.<ext>" when the document copies movies, else referenced where they are, by a path
/// relative to `package` (the final place, never the temporary folder); a movie that lies inside the package
/// being replaced is copied in either way, since it goes with the old package. Nothing the opened package named or
/// linked outside itself is copied in: a movie from outside is copied only when the user chose it (see
/// `VLDocument::isMovieNamedOutsidePackage`), and images showing the same movie share one copy. A composition file
/// the filter names is copied byte for byte, whatever its format, unless it is the package's own and links out
/// of it. The textures are given their new resource keys and file names; a failed save gives them back their
/// old ones.
bool VLWriteDocumentPackage(VLDocument& document, const std::filesystem::path& package,
                            const VLDocumentPackageWriteOptions& options = {}, std::string* error = nullptr,
                            VLDocumentPackageStamp* written = nullptr);

/// Whether a save can replace the document at `package` where it is: the new package is made beside the old one,
/// so the folder holding it (for a link, the folder of the package it leads to) must be writable, and so must the
/// package. When it cannot, `unwritableFolder` names the folder that cannot be written, so that the user can be
/// told, and offered Save As, before the save starts.
bool VLDocumentPackageCanBeSavedInPlace(const std::filesystem::path& package,
                                        std::filesystem::path* unwritableFolder = nullptr);
