#pragma once
#include "NSBitmapImageRep.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

/// Whether the bytes start like a WebP file ("RIFF", a length, "WEBP").
bool YKIsWebPSignature(const uint8_t* bytes, size_t count);

/// What YKDecodeWebP hands back: the bitmap and the ICC profile the file embeds (empty when none).
struct YKWebPPicture {
    std::shared_ptr<NSBitmapImageRep> bitmap;
    std::vector<uint8_t> iccProfile;
};

/// Decodes the WebP file in memory with libwebp into 8-bit R G B, or R G B A with the file's alpha as it is
/// stored (not premultiplied: a WebP's colour is independent of its alpha); an animation gives its first frame.
/// The size the file claims is checked against the decoded-size ceiling before anything is allocated. `reuse` is
/// filled instead of a new bitmap when it already has the layout. nullptr bitmap, with the reason in *error, for
/// data that is not a WebP or that libwebp cannot decode.
YKWebPPicture YKDecodeWebP(const uint8_t* data, size_t size, std::shared_ptr<NSBitmapImageRep> reuse,
                           std::string* error);
