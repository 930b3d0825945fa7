#pragma once
#include "VLPictureLettering.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class NSColor;
class NSDictionary;
class PMMorpher;
class VLCurve;
class VLLayer;
class VLMorphTarget;
class YKResource;
class YKTimebase;

/// What the data archive of a package holds, as plain fields: the reader fills it from the bytes, checking
/// every type, and the document takes from it what it keeps; the writer fills it from the document and turns it
/// into bytes. Fields a version does not have stay empty.
struct VLDocumentArchiveContents {
    // ---- versions 2 and later (a keyed archive) ----
    /// Whether the archive has "MorphTargets" (a document without keeps the target it was made with).
    bool hasMorphTargets = false;
    std::vector<std::shared_ptr<VLMorphTarget>> morphTargets;
    std::shared_ptr<NSColor> backgroundColor;
    /// From version 4.
    std::shared_ptr<PMMorpher> morpher;
    int32_t renderWidth = 0;
    int32_t renderHeight = 0;
    std::optional<bool> usesBackgroundColor;
    /// Version 5: texture resource key -> resource, in archive order.
    std::vector<std::pair<std::string, std::shared_ptr<YKResource>>> resources;
    bool copyMoviesIntoDocument = false;
    /// Version 5, optional.
    std::shared_ptr<YKTimebase> renderTimebase;
    /// "PictureLettering", 1 for the naming of documents made since it is saved; archives without it (every
    /// document made before) name their pictures the older way.
    VLPictureLettering pictureLettering = VLPictureLettering::afterZComesBA;

    // ---- version 1 (a sequential archive) ----
    bool hasLayers = false;
    std::vector<std::shared_ptr<VLLayer>> layers;
    bool hasCurves = false;
    std::vector<std::shared_ptr<VLCurve>> curves;
    /// What could not be read and was left out, one line each, for the user (empty when everything was read).
    std::vector<std::string> skipped;

    /// The resource under `key`; nullptr when there is none.
    std::shared_ptr<YKResource> resourceForKey(const std::string& key) const;
};

/// Render sizes an archive may name; anything larger is a damaged archive.
inline constexpr int32_t VLDocumentArchiveMaximumRenderSide = 65536;

/// Reads the data archive of a package of `version` (1 ... 5). The archived texture classes "VLTexture" and
/// "VLMovieTexture" are read as PMTexture and PMMovieTexture. Raises VLDocumentPackageException, with a reason
/// that names the problem, for bytes that are not such an archive or hold values of the wrong kind (the objects'
/// own checks raise NSInvalidUnarchiveOperationException and are reported the same way).
///
/// A version-1 archive whose curves cannot be read still answers its layers: the curves are left out and
/// `skipped` says so.
VLDocumentArchiveContents VLDecodeDocumentArchive(const std::vector<uint8_t>& bytes, int32_t version);

/// The keyed archive of the current version: "MorphTargets", "BackgroundColor", "Morpher", "RenderWidth",
/// "RenderHeight", "UsesBackgroundColor", "Resources", "CopyMoviesIntoDocument", "PictureLettering" always, then
/// "RenderTimebaseData" (a keyed archive of its own) when there is a render timebase.
std::vector<uint8_t> VLEncodeDocumentArchive(const VLDocumentArchiveContents& contents);
