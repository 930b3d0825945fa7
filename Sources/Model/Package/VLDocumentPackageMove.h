#pragma once
#include <filesystem>

class VLDocument;

/// The document's package was moved or renamed from `from` to `to` while the document was open (in a file manager,
/// say): the files of the package that the document uses (the image effect's composition, the pictures kept as the
/// package held them, the movies copied into it, the pictures' files a save carries over) are found at the new
/// place from now on, so that a save there or elsewhere carries them along instead of looking for them where they
/// no longer are. Paths outside `from` stay as they are.
void VLDocumentPackageMoved(VLDocument& document, const std::filesystem::path& from, const std::filesystem::path& to);
