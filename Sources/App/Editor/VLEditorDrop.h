#pragma once
#include <QtCore/qnamespace.h>

#include <filesystem>

class QMimeData;
class VLMediaImportController;

/// What a drag over an editor pane offers, judged before anything is read.
struct VLEditorDropOffer {
    enum class Kind {
        none,        ///< refused
        pictureData, ///< picture bytes: copied in
        pictureFile, ///< one picture file: copied in
        movieData,   ///< movie bytes: written to a file of ours and linked
        movieFile,   ///< exactly one file with a movie extension: linked
    };
    Kind kind = Kind::none;
    /// Qt::CopyAction for pictures, Qt::LinkAction for movies, Qt::IgnoreAction when refused.
    Qt::DropAction action = Qt::IgnoreAction;
    /// Whether the pane shows its drop highlight while the drag is over it (not for a movie file).
    bool highlight = false;
    /// The dropped file of a pictureFile or movieFile offer.
    std::filesystem::path file;
};

/// Picture data or one picture file first, then movie data (a "video/..." format), then a list of exactly one
/// local file whose extension is one of the movie file types, compared exactly (so case matters); anything else
/// is refused.
VLEditorDropOffer VLEditorDropOfferFor(const QMimeData& data);

/// The folder where dropped movie bytes are kept as files the document can link to.
std::filesystem::path VLDroppedMoviesFolder();

/// Hands what `offer` names to the document through `importer`: only that picture or that one file, never the
/// drop's other contents. Movie bytes are first written to a file in VLDroppedMoviesFolder named after their
/// digest. Answers whether the document took it (a sheet asking about its size counts); what could not be
/// opened is reported by the importer.
bool VLEditorPerformDrop(const VLEditorDropOffer& offer, const QMimeData& data, VLMediaImportController& importer);
