/*
 * Turns an embedded ICC profile into a LittleCMS conversion to sRGB and runs decoded 8-bit pixels
 * through it. conversionToSRGB checks the size, opens the profile and matches its colour space
 * against the picture's model before it builds one of three things: a 256-entry grey table, one
 * RGB transform, or two CMYK transforms. Grey and RGB pictures then go through convert and CMYK
 * ones through convertCMYK; each leaves the other's kind alone. The transforms live in a context
 * owned by the object, whose logger writes into messages_.
 */
#include "YKEmbeddedColorProfile.h"

#include <lcms2.h>

#include <algorithm>
#include <array>

namespace {

// LittleCMS says what went wrong through its context's logger: the first message is kept for the warning.
void keepFirstMessage(cmsContext context, cmsUInt32Number, const char* text) {
    // The user data is the address of messages_, given to cmsCreateContext. Once the string holds
    // text, later messages are dropped.
    auto* messages = static_cast<std::string*>(cmsGetContextUserData(context));
    if (messages && messages->empty() && text)
        *messages = text;
}

const char* modelName(cmsColorSpaceSignature space) {
    switch (space) {
    case cmsSigGrayData:
        return "grey";
    case cmsSigRgbData:
        return "RGB";
    case cmsSigCmykData:
        return "CMYK";
    default:
        return "other";
    }
}

cmsColorSpaceSignature signatureOf(YKPictureColorModel model) {
    switch (model) {
    case YKPictureColorModel::grey:
        return cmsSigGrayData;
    case YKPictureColorModel::cmyk:
        return cmsSigCmykData;
    case YKPictureColorModel::rgb:
        break;
    }
    return cmsSigRgbData;
}

cmsUInt32Number rgbFormat(YKProfilePixels pixels) {
    switch (pixels) {
    case YKProfilePixels::argb:
        return TYPE_ARGB_8;
    case YKProfilePixels::rgba:
        return TYPE_RGBA_8;
    default:
        return TYPE_RGB_8;
    }
}

size_t bytesPerPixel(YKProfilePixels pixels) {
    switch (pixels) {
    case YKProfilePixels::argb:
    case YKProfilePixels::rgba:
        return 4;
    case YKProfilePixels::rgb:
        return 3;
    case YKProfilePixels::greyAlpha:
        return 2;
    case YKProfilePixels::grey:
        break;
    }
    return 1;
}

// Whether an 8-bit RGB transform leaves every colour of a grid through the cube as it is: a profile that maps
// like sRGB needs no conversion, and the picture keeps its exact numbers.
bool leavesColoursAsTheyAre(cmsHTRANSFORM transform, cmsUInt32Number format) {
    const bool fourBytes = format != TYPE_RGB_8;
    // Colours start after alpha in ARGB: with step 4 and first 1, the second colour lies in bytes
    // 5 to 7. Alpha stays 0 and is not compared.
    const int step = fourBytes ? 4 : 3, first = format == TYPE_ARGB_8 ? 1 : 0;
    constexpr int levels[] = {0, 1, 17, 50, 96, 128, 160, 200, 238, 254, 255};
    constexpr int n = int(std::size(levels));
    // Eleven levels a channel make 1331 colours; the buffers have room for four bytes each, and
    // the three-byte format leaves the tail unused.
    std::array<uint8_t, n * n * n * 4> in{}, out{};
    int count = 0;
    for (int r : levels)
        for (int g : levels)
            for (int b : levels) {
                uint8_t* p = in.data() + count++ * step + first;
                p[0] = uint8_t(r), p[1] = uint8_t(g), p[2] = uint8_t(b);
            }
    cmsDoTransform(transform, in.data(), out.data(), cmsUInt32Number(count));
    for (int i = 0; i < count; ++i)
        for (int c = 0; c < 3; ++c)
            if (in[size_t(i * step + first + c)] != out[size_t(i * step + first + c)])
                return false;
    return true;
}

} // namespace

std::string YKUnusableProfileWarning(const std::string& why) {
    return "the picture's colour profile cannot be used (" + why + "); its colours are shown as sRGB";
}

std::unique_ptr<YKEmbeddedColorProfile> YKEmbeddedColorProfile::conversionToSRGB(const uint8_t* bytes, size_t size,
                                                                                 YKPictureColorModel model,
                                                                                 YKProfilePixels pixels,
                                                                                 std::string* warning) {
    if (!bytes || size == 0)
        return nullptr;
    const auto refuse = [warning](const std::string& why) {
        if (warning)
            *warning = YKUnusableProfileWarning(why);
        return nullptr;
    };
    // The limit also keeps size well inside 32 bits for the cast below.
    if (size > YKLargestEmbeddedProfile)
        return refuse("a profile of " + std::to_string(size) + " bytes is larger than any real one");
    if (size < 132)
        return refuse("it is cut short: " + std::to_string(size) + " bytes");

    // Made before anything can fail, so that its destructor frees the context and transforms on
    // each later refusal. Profile handles are not in its care and must be closed by hand on the
    // way out.
    std::unique_ptr<YKEmbeddedColorProfile> conversion(new YKEmbeddedColorProfile);
    conversion->pixels_ = pixels;
    std::string& messages = conversion->messages_;
    cmsContext context = cmsCreateContext(nullptr, &messages);
    if (!context)
        return refuse("out of memory");
    conversion->context_ = context;
    cmsSetLogErrorHandlerTHR(context, keepFirstMessage);
    cmsHPROFILE profile = cmsOpenProfileFromMemTHR(context, bytes, cmsUInt32Number(size));
    if (!profile)
        return refuse(messages.empty() ? "it is not an ICC profile" : messages);
    char description[256] = {};
    cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", description, sizeof description);
    conversion->description_ = description;
    const cmsColorSpaceSignature space = cmsGetColorSpace(profile);
    // A grey picture decoded to three colours (a grey JPEG, which some programs tag with an RGB profile) goes
    // through an RGB profile as a colour picture would.
    const bool threeColours = pixels == YKProfilePixels::argb || pixels == YKProfilePixels::rgb ||
                              pixels == YKProfilePixels::rgba;
    // A grey picture with a grey profile keeps the grey model and gets the table; one stored as
    // grey or greyAlpha with an RGB profile is refused just below.
    if (model == YKPictureColorModel::grey && space == cmsSigRgbData && threeColours)
        model = YKPictureColorModel::rgb;
    if (space != signatureOf(model)) {
        cmsCloseProfile(profile);
        return refuse(std::string("a profile for ") + modelName(space) + " colours, on a " +
                      modelName(signatureOf(model)) + " picture");
    }
    const cmsUInt32Number intent = cmsIsIntentSupported(profile, INTENT_PERCEPTUAL, LCMS_USED_AS_INPUT)
                                       ? INTENT_PERCEPTUAL
                                       : INTENT_RELATIVE_COLORIMETRIC;
    cmsHPROFILE sRGB = cmsCreate_sRGBProfileTHR(context);
    // The branches below only record their outcome, so both profiles are closed in one place
    // before it is judged: not built gives a warning, identity gives nullptr without one.
    bool built = sRGB != nullptr;
    bool identity = false;
    if (built && model == YKPictureColorModel::grey) {
        // Eight bits of grey have 256 values: a table of their sRGB greys serves every grey layout.
        conversion->grey_ = true;
        cmsHTRANSFORM toRGB = cmsCreateTransformTHR(context, profile, TYPE_GRAY_8, sRGB, TYPE_RGB_8, intent, 0);
        built = toRGB != nullptr;
        if (built) {
            uint8_t in[256], out[256 * 3];
            for (int i = 0; i < 256; ++i)
                in[i] = uint8_t(i);
            cmsDoTransform(toRGB, in, out, 256);
            identity = true;
            for (int i = 0; i < 256; ++i) {
                // Green stands for all three channels, so a grey stays neutral: the answer for 128
                // is out[385].
                conversion->greyTable_[i] = out[3 * i + 1];
                identity = identity && out[3 * i + 1] == i;
            }
            cmsDeleteTransform(toRGB);
        }
    } else if (built && model == YKPictureColorModel::rgb) {
        const cmsUInt32Number format = rgbFormat(pixels);
        // LittleCMS leaves the alpha byte of the output unwritten unless told to copy it;
        // TYPE_RGB_8 has none.
        const cmsUInt32Number flags = format == TYPE_RGB_8 ? 0 : cmsFLAGS_COPY_ALPHA;
        conversion->transform_ = cmsCreateTransformTHR(context, profile, format, sRGB, format, intent, flags);
        built = conversion->transform_ != nullptr;
        identity = built && leavesColoursAsTheyAre(conversion->transform_, format);
    } else if (built) {
        // Which way the inks are stored is known only when convertCMYK is called, so both readings
        // are prepared. Both must exist, because a set invertedTransform_ is what marks a CMYK
        // conversion for the convert methods.
        conversion->transform_ =
            cmsCreateTransformTHR(context, profile, TYPE_CMYK_8, sRGB, TYPE_ARGB_8, intent, 0);
        conversion->invertedTransform_ =
            cmsCreateTransformTHR(context, profile, TYPE_CMYK_8_REV, sRGB, TYPE_ARGB_8, intent, 0);
        built = conversion->transform_ && conversion->invertedTransform_;
    }
    // A finished transform no longer needs the profiles it was made from.
    if (sRGB)
        cmsCloseProfile(sRGB);
    cmsCloseProfile(profile);
    if (!built)
        return refuse(messages.empty() ? "no conversion to sRGB can be made from it" : messages);
    if (identity)
        return nullptr; // a profile of sRGB itself: the numbers are right as they are
    return conversion;
}

YKEmbeddedColorProfile::~YKEmbeddedColorProfile() {
    // Transforms go before the context they were made in; messages_ is still alive here, as
    // members are destroyed after this body.
    if (transform_)
        cmsDeleteTransform(transform_);
    if (invertedTransform_)
        cmsDeleteTransform(invertedTransform_);
    if (context_)
        cmsDeleteContext(static_cast<cmsContext>(context_));
}

void YKEmbeddedColorProfile::convert(uint8_t* pixels, size_t count) const {
    if (grey_) {
        const size_t step = bytesPerPixel(pixels_);
        // For argb, step 4, first 1 and samples 3 pass bytes 1 to 3 through the table and skip
        // alpha at 0; for greyAlpha, step 2 and samples 1 change byte 0 and skip byte 1.
        const int first = pixels_ == YKProfilePixels::argb ? 1 : 0;
        const int samples = pixels_ == YKProfilePixels::argb || pixels_ == YKProfilePixels::rgb ||
                                    pixels_ == YKProfilePixels::rgba
                                ? 3
                                : 1;
        for (size_t i = 0; i < count; ++i, pixels += step)
            for (int c = 0; c < samples; ++c)
                pixels[first + c] = greyTable_[pixels[first + c]];
        return;
    }
    // Source and destination can be one buffer because the RGB transform has the same format on
    // both sides.
    if (transform_ && !invertedTransform_)
        cmsDoTransform(transform_, pixels, pixels, cmsUInt32Number(count));
}

void YKEmbeddedColorProfile::convertCMYK(const uint8_t* cmyk, bool inverted, uint8_t* argb, size_t count) const {
    if (!invertedTransform_)
        return;
    cmsDoTransform(inverted ? invertedTransform_ : transform_, cmyk, argb, cmsUInt32Number(count));
    // The CMYK transforms are built without cmsFLAGS_COPY_ALPHA and do not write the alpha byte,
    // so it is filled in here.
    for (size_t i = 0; i < count; ++i)
        argb[4 * i] = 255;
}
