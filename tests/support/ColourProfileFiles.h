#pragma once
// Small picture files as cameras, phones and other programs write them, made by the tests: pictures tagged with
// a wide-gamut ICC profile (Adobe RGB, Display P3), WebP files with alpha or a profile, HEIF and AVIF files with
// a profile or a colour box, and linear-light floats.
#include <OpenImageIO/imageio.h>
#include <lcms2.h>
#include <libheif/heif.h>
#include <webp/encode.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace colour_files {

/// The bytes of `profile`, which is closed.
inline std::vector<uint8_t> savedProfile(cmsHPROFILE profile) {
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<uint8_t> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

inline std::vector<uint8_t> profileBytes(const cmsCIExyYTRIPLE& primaries, cmsToneCurve* curve, const char* name) {
    cmsCIExyY white;
    cmsWhitePointFromTemp(&white, 6504);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsMLU* description = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(description, "en", "US", name);
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, description);
    cmsMLUfree(description);
    cmsFreeToneCurve(curve);
    return savedProfile(profile);
}

/// A grey profile whose tone curve is a plain gamma.
inline std::vector<uint8_t> GreyGammaProfile(double gamma) {
    cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
    cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), curve);
    cmsFreeToneCurve(curve);
    return savedProfile(profile);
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

namespace detail {
// The printer of PrinterCMYKProfile: inks subtracted from paper that is not quite white, with a green that prints
// dull, all as sRGB, then to Lab for the table.
inline int printedColour(const cmsUInt16Number in[], cmsUInt16Number out[], void* toLab) {
    const double c = in[0] / 65535.0, m = in[1] / 65535.0, y = in[2] / 65535.0, k = in[3] / 65535.0;
    const double rgb[3] = {(1 - c) * (1 - k) * 0.9 + 0.05, (1 - m) * (1 - k) * 0.75 + 0.1, (1 - y) * (1 - k) * 0.95};
    cmsCIELab lab;
    cmsDoTransform(static_cast<cmsHTRANSFORM>(toLab), rgb, &lab, 1);
    cmsFloat2LabEncoded(out, &lab);
    return 1;
}
} // namespace detail

/// A printer's CMYK profile (inks to Lab through a table, as real ones are), whose colours are plainly not the
/// inks subtracted from white: a reader that ignores it shows other colours.
inline std::vector<uint8_t> PrinterCMYKProfile() {
    cmsHPROFILE sRGB = cmsCreate_sRGBProfile(), lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM toLab = cmsCreateTransform(sRGB, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    cmsCloseProfile(sRGB);
    cmsCloseProfile(lab);
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(profile, 2.1);
    cmsSetDeviceClass(profile, cmsSigOutputClass);
    cmsSetColorSpace(profile, cmsSigCmykData);
    cmsSetPCS(profile, cmsSigLabData);
    cmsPipeline* inksToLab = cmsPipelineAlloc(nullptr, 4, 3);
    cmsStage* table = cmsStageAllocCLut16bit(nullptr, 9, 4, 3, nullptr);
    cmsStageSampleCLut16bit(table, detail::printedColour, toLab, 0);
    cmsPipelineInsertStage(inksToLab, cmsAT_END, cmsStageAllocToneCurves(nullptr, 4, nullptr));
    cmsPipelineInsertStage(inksToLab, cmsAT_END, table);
    cmsPipelineInsertStage(inksToLab, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    cmsWriteTag(profile, cmsSigAToB0Tag, inksToLab);
    cmsPipelineFree(inksToLab);
    cmsDeleteTransform(toLab);
    cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsMLU* description = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(description, "en", "US", "Test Press CMYK");
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, description);
    cmsMLUfree(description);
    return savedProfile(profile);
}

/// The sRGB colour LittleCMS itself makes of the inks `cmyk` (0 no ink) through the CMYK `profile`.
inline std::vector<int> SRGBOfInks(const std::vector<uint8_t>& profile, const uint8_t cmyk[4]) {
    cmsHPROFILE inks = cmsOpenProfileFromMem(profile.data(), cmsUInt32Number(profile.size()));
    cmsHPROFILE sRGB = cmsCreate_sRGBProfile();
    cmsHTRANSFORM transform = cmsCreateTransform(inks, TYPE_CMYK_8, sRGB, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
    uint8_t rgb[3] = {};
    cmsDoTransform(transform, cmyk, rgb, 1);
    cmsDeleteTransform(transform);
    cmsCloseProfile(sRGB);
    cmsCloseProfile(inks);
    return {rgb[0], rgb[1], rgb[2]};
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
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    return "";
}

/// A HEIF picture (HEVC, or AV1 for an AVIF file) of one R G B colour, nearly lossless, carrying the ICC
/// profile `profile`, or with none an nclx colour box naming the primaries `nclxPrimaries` (heif's numbers: 12
/// is Display P3) and the sRGB curve. "" or what went wrong.
inline std::string WriteFlatHEIF(const std::filesystem::path& path, int w, int h, const uint8_t rgb[3],
                                 const std::vector<uint8_t>& profile, int nclxPrimaries = 1) {
    heif_context* context = heif_context_alloc();
    heif_image* image = nullptr;
    heif_encoder* encoder = nullptr;
    std::string failure;
    const auto check = [&failure](heif_error e) {
        if (e.code != heif_error_Ok && failure.empty())
            failure = e.message ? e.message : "libheif failed";
        return failure.empty();
    };
    if (check(heif_image_create(w, h, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image)) &&
        check(heif_image_add_plane(image, heif_channel_interleaved, w, h, 8))) {
        int stride = 0;
        uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                std::memcpy(plane + y * stride + 3 * x, rgb, 3);
        if (!profile.empty()) {
            check(heif_image_set_raw_color_profile(image, "prof", profile.data(), profile.size()));
        } else {
            heif_color_profile_nclx* nclx = heif_nclx_color_profile_alloc();
            heif_nclx_color_profile_set_color_primaries(nclx, uint16_t(nclxPrimaries));
            heif_nclx_color_profile_set_transfer_characteristics(nclx, heif_transfer_characteristic_IEC_61966_2_1);
            heif_nclx_color_profile_set_matrix_coefficients(nclx, heif_matrix_coefficients_ITU_R_BT_601_6);
            nclx->full_range_flag = 1;
            check(heif_image_set_nclx_color_profile(image, nclx));
            heif_nclx_color_profile_free(nclx);
        }
        const bool avif = path.extension() == ".avif";
        if (failure.empty() &&
            check(heif_context_get_encoder_for_format(context, avif ? heif_compression_AV1 : heif_compression_HEVC,
                                                      &encoder)) &&
            check(heif_encoder_set_lossy_quality(encoder, 100)) &&
            check(heif_context_encode_image(context, image, encoder, nullptr, nullptr)))
            check(heif_context_write_to_file(context, path.c_str()));
    }
    if (encoder)
        heif_encoder_release(encoder);
    if (image)
        heif_image_release(image);
    heif_context_free(context);
    return failure;
}

/// The linear-light value whose sRGB code is `code` (0…255).
inline float LinearOfSRGBCode(int code) {
    const double v = code / 255.0;
    return float(v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
}

} // namespace colour_files
