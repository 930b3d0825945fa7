#pragma once

// Notifications a document posts on its own centre (`VLDocument::notificationCenter`), with the document as
// object, so that views bound to its times follow changes made elsewhere (another view, playback, the keys).
// VLDocument.h declares those of its content, its target selection and its editing time.

/// The time selection's start or stop took another value.
inline constexpr const char* VLDocumentTimeSelectionDidChangeNotification =
    "VLDocumentTimeSelectionDidChangeNotification";
