#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

/// Whether the bytes start with the OpenEXR magic number.
bool YKIsOpenEXRSignature(const uint8_t* bytes, size_t count);

/// Walks the headers of the OpenEXR file open in `file` (fileBytes long) before the OpenEXR library sees them: that
/// library allocates every attribute value, offset table and line buffer at the size the header claims. Here every
/// attribute must lie inside the file, names must be terminated, and each part's data window with its channels
/// must fit the shared decoded-size ceiling; deep (non-image) parts are refused. false, with the reason in *error,
/// for a file that fails. Reads only the headers; leaves the file position at the start.
bool YKCheckOpenEXRHeaders(std::FILE* file, uint64_t fileBytes, std::string* error);
