#pragma once

class VLDocument;

/// Whether a movie the document shows carries sound. An export writes pictures only, so that sound is left out; the
/// render sheet says so. A movie that could not be found is not counted: nothing is known of its sound.
bool VLDocumentShowsMovieWithSound(const VLDocument& document);
