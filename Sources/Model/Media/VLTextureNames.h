#pragma once
#include <string>

class PMTexture;

/// Keeps with `texture` the name of the user's file its picture came from. A saved document names its pictures
/// after their place in the package ("Image3.tiff"); this name stays the user's. It is kept among the texture's
/// attachments, which the package stores and readers that do not know it pass over. (A movie texture's own file
/// name is its movie's, wherever the movie is found again.)
void VLSetTextureSourceName(PMTexture& texture, const std::string& fileName);
/// The name to show for `texture`: its movie file's name for a movie, the user's file name when it is known,
/// else the last part of the file name the texture is stored under; empty when none is. A name read from a document is
/// shown only as one line of at most 255 bytes, the last part of a path.
std::string VLTextureDisplayName(const PMTexture& texture);
