#pragma once
// Small picture files as cameras, phones and other programs write them, made by the tests: pictures tagged with
// a wide-gamut ICC profile (Adobe RGB, Display P3), WebP files with alpha or a profile, and linear-light floats.
#include <OpenImageIO/imageio.h>
#include <lcms2.h>
#include <webp/encode.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace colour_files {

inline std::vector<uint8_t> profileBytes(const cmsCIExyYTRIPLE& primaries, cmsToneCurve* curve, const char* name) {
    cmsCIExyY white;
    cmsWhitePointFromTemp(&white, 6504);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsMLU* description = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(description, "en", "US", name);
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, description);
    cmsMLUfree(description);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<uint8_t> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    cmsFreeToneCurve(curve);
    return bytes;
}

/// Adobe RGB (1998): its primaries, D65 and a gamma of 563/256.
inline std::vector<uint8_t> AdobeRGBProfile() {
    return profileBytes({{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}}, cmsBuildGamma(nullptr, 563.0 / 256),
                        "Adobe RGB (1998)");
}

/// Display P3: the P3 primaries, D65 and the sRGB curve.
inline std::vector<uint8_t> DisplayP3Profile() {
    const cmsFloat64Number srgbCurve[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    return profileBytes({{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}},
                        cmsBuildParametricToneCurve(nullptr, 4, srgbCurve), "Display P3");
}

/// A picture of one colour written by OpenImageIO (8-bit samples given as 0…255, or floats / halves; with four,
/// the last is alpha and the colour is straight), with the ICC profile `profile` when not empty; "" or the
/// writer's complaint.
inline std::string WriteFlatPicture(const std::filesystem::path& path, int w, int h, std::vector<float> pixel,
                                    OIIO::TypeDesc type = OIIO::TypeDesc::UINT8,
                                    const std::vector<uint8_t>& profile = {}) {
    const int channels = int(pixel.size());
    OIIO::ImageSpec spec(w, h, channels, type);
    if (channels == 4) {
        spec.alpha_channel = 3;
        spec.attribute("oiio:UnassociatedAlpha", 1); // the colour is given straight, as the file keeps it
    }
    if (!profile.empty())
        spec.attribute("ICCProfile", OIIO::TypeDesc(OIIO::TypeDesc::UINT8, int(profile.size())), profile.data());
    if (path.extension() == ".jpg")
        spec.attribute("CompressionQuality", 100);
    std::vector<float> pixels;
    for (int i = 0; i < w * h; ++i)
        pixels.insert(pixels.end(), pixel.begin(), pixel.end());
    // Integer samples are given as 0…255 and written as they are.
    if (type == OIIO::TypeDesc::UINT8)
        for (float& v : pixels)
            v /= 255.0f;
    auto out = OIIO::ImageOutput::create(path.string());
    if (!out || !out->open(path.string(), spec) || !out->write_image(OIIO::TypeDesc::FLOAT, pixels.data()))
        return out ? out->geterror() : OIIO::geterror();
    return out->close() ? "" : out->geterror();
}

/// A lossless WebP of one straight (not premultiplied) R G B A colour; with `profile`, the file carries it in an
/// ICCP chunk (the extended layout: VP8X, ICCP, then the picture). "" or what went wrong.
inline std::string WriteFlatWebP(const std::filesystem::path& path, int w, int h, const uint8_t rgba[4],
                                 const std::vector<uint8_t>& profile = {}) {
    std::vector<uint8_t> pixels;
    for (int i = 0; i < w * h; ++i)
        pixels.insert(pixels.end(), rgba, rgba + 4);
    uint8_t* encoded = nullptr;
    const size_t size = WebPEncodeLosslessRGBA(pixels.data(), w, h, w * 4, &encoded);
    if (size < 20)
        return "the WebP encoder gave nothing";
    std::vector<uint8_t> file(encoded, encoded + size);
    WebPFree(encoded);
    if (!profile.empty()) {
        const auto le32 = [](std::vector<uint8_t>& out, uint32_t v) {
            for (int i = 0; i < 4; ++i)
                out.push_back(uint8_t(v >> (8 * i)));
        };
        const auto le24 = [](std::vector<uint8_t>& out, uint32_t v) {
            for (int i = 0; i < 3; ++i)
                out.push_back(uint8_t(v >> (8 * i)));
        };
        std::vector<uint8_t> body{'W', 'E', 'B', 'P', 'V', 'P', '8', 'X'};
        le32(body, 10);
        body.insert(body.end(), {0x20 | 0x10, 0, 0, 0}); // profile and alpha flags
        le24(body, uint32_t(w - 1));
        le24(body, uint32_t(h - 1));
        body.insert(body.end(), {'I', 'C', 'C', 'P'});
        le32(body, uint32_t(profile.size()));
        body.insert(body.end(), profile.begin(), profile.end());
        if (profile.size() % 2)
            body.push_back(0);
        body.insert(body.end(), file.begin() + 12, file.end()); // the encoder's VP8L chunk
        file = {'R', 'I', 'F', 'F'};
        le32(file, uint32_t(body.size()));
        file.insert(file.end(), body.begin(), body.end());
    }
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    return "";
}

/// The linear-light value whose sRGB code is `code` (0…255).
inline float LinearOfSRGBCode(int code) {
    const double v = code / 255.0;
    return float(v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
}

} // namespace colour_files
