#pragma once
#include <cstdint>
#include <string>

/// What a picture file's header claims, as the picture readers see it before decoding a single row.
struct YKPictureClaim {
    int64_t width = 0, height = 0;
    int channels = 0;
    /// Bits of one stored sample (1 for fax and bilevel pictures, 8, 16, 32...).
    int bitsPerSample = 8;
    /// The reader's format name: "png", "tiff", "hdr", "jpeg", ...
    std::string format;
    /// The file's compression as the reader names it ("none", "lzw", "zip", "packbits", ...); empty when unknown.
    std::string compression;
};

/// The fewest bytes a file of that format and compression can hold for the claimed pixels: each compression has
/// a largest possible ratio (deflate about 1032:1, LZW about 4096:1, PackBits 64:1, Radiance run-lengths 127
/// bytes in 2). 0 when the format allows no such bound (JPEG, fax coding, ...).
uint64_t YKSmallestPictureFile(const YKPictureClaim& claim);

/// Whether the claim can be believed before anything is allocated: its decoded size, at bytesPerDecodedPixel,
/// fits the shared decoded-size ceiling, and the file is not shorter than YKSmallestPictureFile. When not,
/// *error says which and names the sizes.
bool YKPictureClaimIsPlausible(const YKPictureClaim& claim, int bytesPerDecodedPixel, uint64_t fileBytes,
                               std::string* error);
