#pragma once
#include <filesystem>
#include <memory>
#include <string>

class NSBitmapImageRep;

/// The picture files of a document package.

/// A picture file as a texture holds it (alpha first, 8 bits a sample, rows of a multiple of 16 bytes);
/// nullptr, with the reason in *error, when the file cannot be read as a picture: also when it is not a plain
/// file, or decoding it would take more memory than there is or than the decoded-size limits allow.
std::shared_ptr<NSBitmapImageRep> VLDocumentPackageLoadPicture(const std::filesystem::path& path,
                                                               std::string* error = nullptr);

/// Writes a texture's picture as an LZW-compressed TIFF file; false, with the reason in *error, when it cannot.
bool VLDocumentPackageWritePicture(const NSBitmapImageRep& picture, const std::filesystem::path& path,
                                   std::string* error = nullptr);

/// The picture shown in place of one that cannot be found or read: the targets' placeholder.
std::shared_ptr<NSBitmapImageRep> VLDocumentPackagePlaceholderPicture();
