#pragma once
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

/// The message a second start of the program sends to the one already running for the user: the documents it was
/// asked to open, which the running program opens instead (an empty list: it only comes forward). The header line
/// "velora-open 1", then each document's absolute path followed by a NUL byte (no path holds one), then one more
/// NUL byte.
std::string VLEncodeHandoverRequest(const std::vector<std::filesystem::path>& documents);

/// What the bytes received so far make.
enum class VLHandoverParse {
    /// A request begun: more bytes are to come.
    incomplete,
    /// A whole request, nothing after it; `documents` holds its paths.
    complete,
    /// Not a request: another header, a relative or overlong path, too many of them, bytes after the end, or
    /// more bytes than any request takes. The connection is dropped.
    invalid,
};

/// At most this many bytes make a request, and at most this many documents.
inline constexpr size_t VLHandoverRequestMaximumSize = size_t(1) << 20;
inline constexpr size_t VLHandoverRequestMaximumDocuments = 1000;

/// Reads the bytes another process sent; they are untrusted (any program of the user may connect).
VLHandoverParse VLParseHandoverRequest(std::string_view bytes, std::vector<std::filesystem::path>* documents);
