/*
 * Reads a HEIF file's colour profile through libheif and hands it back as ICC bytes, ready for the
 * colour conversion. An embedded ICC profile is taken as it is; only when the primary picture has
 * none are the nclx values looked at, and LittleCMS builds a profile from them. A failure at any
 * step gives the same empty vector as a file without a profile, so a caller cannot tell the two
 * apart.
 */
#include "YKHEIFColourProfile.h"

#include "YKDecodedSizeLimit.h"
#include "YKEmbeddedColorProfile.h"

#include <lcms2.h>
#include <libheif/heif.h>

#include <memory>

namespace {

// An RGB profile for the nclx box's primaries; empty when they are sRGB's (or not said) or the curve is HDR.
std::vector<uint8_t> profileForNclx(const heif_color_profile_nclx& nclx) {
    if (nclx.color_primaries == heif_color_primaries_ITU_R_BT_709_5 ||
        nclx.color_primaries == heif_color_primaries_unspecified)
        return {};
    if (nclx.transfer_characteristics == heif_transfer_characteristic_ITU_R_BT_2100_0_PQ ||
        nclx.transfer_characteristics == heif_transfer_characteristic_ITU_R_BT_2100_0_HLG)
        return {};
    const cmsCIExyY white{nclx.color_primary_white_x, nclx.color_primary_white_y, 1.0};
    const cmsCIExyYTRIPLE primaries{{nclx.color_primary_red_x, nclx.color_primary_red_y, 1.0},
                                    {nclx.color_primary_green_x, nclx.color_primary_green_y, 1.0},
                                    {nclx.color_primary_blue_x, nclx.color_primary_blue_y, 1.0}};
    // Stills of every other curve are shown through the sRGB curve, as picture viewers show them.
    const cmsFloat64Number srgbCurve[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    // Parametric type 4 is (aX + b)^g from d upwards and cX below, with the numbers in the order
    // g, a, b, c, d: 0.5 becomes (0.555 / 1.055)^2.4, about 0.214.
    cmsToneCurve* curve = nclx.transfer_characteristics == heif_transfer_characteristic_linear
                              ? cmsBuildGamma(nullptr, 1.0)
                              : cmsBuildParametricToneCurve(nullptr, 4, srgbCurve);
    if (!curve)
        return {};
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    // One curve serves all three channels and is freed once; the profile keeps its own copies.
    cmsFreeToneCurve(curve);
    if (!profile)
        return {};
    cmsUInt32Number size = 0;
    std::vector<uint8_t> bytes;
    // The first call, without a buffer, only asks for the size; the second fills the bytes, and a
    // failure there leaves them empty.
    if (cmsSaveProfileToMem(profile, nullptr, &size) && size > 0) {
        bytes.resize(size);
        if (!cmsSaveProfileToMem(profile, bytes.data(), &size))
            bytes.clear();
    }
    cmsCloseProfile(profile);
    return bytes;
}

} // namespace

std::vector<uint8_t> YKHEIFColourProfile(const std::filesystem::path& path) {
    std::unique_ptr<heif_context, void (*)(heif_context*)> context(heif_context_alloc(), heif_context_free);
    if (!context)
        return {};
    if (heif_context_read_from_file(context.get(), path.c_str(), nullptr).code != heif_error_Ok)
        return {};
    heif_image_handle* primary = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &primary).code != heif_error_Ok || !primary)
        return {};
    std::unique_ptr<heif_image_handle, void (*)(const heif_image_handle*)> handle(primary, heif_image_handle_release);
    std::vector<uint8_t> profile;
    const heif_color_profile_type type = heif_image_handle_get_color_profile_type(handle.get());
    if (type == heif_color_profile_type_prof || type == heif_color_profile_type_rICC) {
        // The profile reaches the colour conversion, which refuses one larger than any real profile: so is it
        // here, before it is copied.
        const size_t size = heif_image_handle_get_raw_color_profile_size(handle.get());
        // An oversized profile comes back as limit + 1 zero bytes, 8388609 in all: enough for
        // conversionToSRGB to refuse it by size, without reading them.
        profile.resize(std::min(size, YKLargestEmbeddedProfile + 1));
        if (size > YKLargestEmbeddedProfile)
            return profile;
        if (size == 0 || heif_image_handle_get_raw_color_profile(handle.get(), profile.data()).code != heif_error_Ok)
            profile.clear();
        return profile;
    }
    heif_color_profile_nclx* nclx = nullptr;
    if (heif_image_handle_get_nclx_color_profile(handle.get(), &nclx).code == heif_error_Ok && nclx) {
        profile = profileForNclx(*nclx);
        // libheif allocated the box, and profileForNclx keeps no pointer to it.
        heif_nclx_color_profile_free(nclx);
    }
    return profile;
}
