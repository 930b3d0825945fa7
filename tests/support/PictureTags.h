#pragma once
// The colour tags of written pictures, read with the file formats' own libraries: a PNG's chunks, a TIFF's ICC
// profile, and what LittleCMS makes of a profile.
#include "FileBytes.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <lcms2.h>
#include <string>
#include <tiffio.h>
#include <utility>
#include <vector>

/// The chunks of a PNG in file order, each as its type and its data; empty when the bytes are not a PNG.
inline std::vector<std::pair<std::string, std::vector<uint8_t>>> PNGChunks(const std::vector<uint8_t>& png) {
    static const uint8_t signature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    std::vector<std::pair<std::string, std::vector<uint8_t>>> chunks;
    if (png.size() < 8 || !std::equal(signature, signature + 8, png.begin()))
        return chunks;
    size_t at = 8;
    while (at + 12 <= png.size()) {
        const size_t length =
            size_t(png[at]) << 24 | size_t(png[at + 1]) << 16 | size_t(png[at + 2]) << 8 | png[at + 3];
        if (at + 12 + length > png.size())
            break;
        chunks.emplace_back(std::string(png.begin() + long(at) + 4, png.begin() + long(at) + 8),
                            std::vector<uint8_t>(png.begin() + long(at) + 8, png.begin() + long(at + 8 + length)));
        at += 12 + length;
    }
    return chunks;
}

/// The ICC profile a TIFF file embeds; empty when it has none.
inline std::vector<uint8_t> TIFFICCProfile(const std::filesystem::path& file) {
    std::vector<uint8_t> profile;
    if (TIFF* tiff = TIFFOpen(file.c_str(), "r")) {
        uint32_t length = 0;
        void* data = nullptr;
        if (TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &length, &data) && data)
            profile.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + length);
        TIFFClose(tiff);
    }
    return profile;
}

/// Whether LittleCMS reads the bytes as an RGB profile that maps colours exactly as its own sRGB profile does.
inline bool IsSRGBProfile(const std::vector<uint8_t>& bytes) {
    cmsHPROFILE profile = cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size()));
    if (!profile)
        return false;
    bool same = cmsGetColorSpace(profile) == cmsSigRgbData;
    cmsHPROFILE reference = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM tagged = cmsCreateTransform(profile, TYPE_RGB_8, lab, TYPE_Lab_DBL, INTENT_PERCEPTUAL, 0);
    cmsHTRANSFORM expected = cmsCreateTransform(reference, TYPE_RGB_8, lab, TYPE_Lab_DBL, INTENT_PERCEPTUAL, 0);
    same = same && tagged && expected;
    const uint8_t colours[][3] = {{0, 0, 0}, {255, 255, 255}, {200, 30, 90}, {20, 180, 240}, {128, 128, 128}};
    for (const auto& colour : colours) {
        if (!same)
            break;
        cmsCIELab a{}, b{};
        cmsDoTransform(tagged, colour, &a, 1);
        cmsDoTransform(expected, colour, &b, 1);
        same = std::abs(a.L - b.L) < 0.01 && std::abs(a.a - b.a) < 0.01 && std::abs(a.b - b.b) < 0.01;
    }
    if (tagged)
        cmsDeleteTransform(tagged);
    if (expected)
        cmsDeleteTransform(expected);
    cmsCloseProfile(lab);
    cmsCloseProfile(reference);
    cmsCloseProfile(profile);
    return same;
}
