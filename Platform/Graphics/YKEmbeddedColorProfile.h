#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

/// The colours of a picture whose file embeds an ICC colour profile (Adobe RGB, Display P3, a printer's CMYK,
/// ...) are numbers in that profile's space; the program shows and keeps every picture in sRGB. This turns decoded
/// 8-bit pixels from the embedded profile into sRGB numbers, as picture viewers show them (LittleCMS, perceptual
/// intent, which matrix profiles carry out as relative colorimetric).
///
/// The profile is bytes from outside: one that cannot be read, that is not a profile of the picture's colour
/// model, or that LittleCMS cannot build a conversion from gives no conversion and a sentence saying why, and the
/// numbers are shown as sRGB.

/// The colour model of the decoded picture, which the profile must describe.
enum class YKPictureColorModel { grey, rgb, cmyk };

/// How the converted pixels lie in memory, 8 bits a sample.
enum class YKProfilePixels {
    argb,      ///< A R G B (alpha untouched); a grey picture's grey is in R, G and B alike
    rgb,       ///< R G B
    rgba,      ///< R G B A (alpha untouched)
    grey,      ///< one grey sample
    greyAlpha, ///< grey, then alpha (untouched)
};

/// The largest profile read; larger ones are refused unread.
constexpr size_t YKLargestEmbeddedProfile = size_t(8) << 20;

class YKEmbeddedColorProfile {
public:
    /// The conversion from the profile `bytes` to sRGB for a picture of `model` stored as `pixels` (for a CMYK
    /// picture: the layout of the result, argb; a grey picture stored as three colours also takes an RGB
    /// profile). nullptr without profile bytes or for a profile of sRGB itself (nothing to do, *warning
    /// untouched), and nullptr with the reason in *warning for a profile that cannot be used.
    static std::unique_ptr<YKEmbeddedColorProfile> conversionToSRGB(const uint8_t* bytes, size_t size,
                                                                    YKPictureColorModel model,
                                                                    YKProfilePixels pixels, std::string* warning);
    ~YKEmbeddedColorProfile();

    /// Converts `count` pixels in place.
    void convert(uint8_t* pixels, size_t count) const;
    /// CMYK pictures: `count` pixels of C M Y K bytes (with `inverted` as Adobe's files store them, 255 meaning no
    /// ink) into `argb`, alpha set to 255.
    void convertCMYK(const uint8_t* cmyk, bool inverted, uint8_t* argb, size_t count) const;
    /// The profile's English description ("Adobe RGB (1998)"), for messages.
    const std::string& description() const { return description_; }

    YKEmbeddedColorProfile(const YKEmbeddedColorProfile&) = delete;
    YKEmbeddedColorProfile& operator=(const YKEmbeddedColorProfile&) = delete;

private:
    YKEmbeddedColorProfile() = default;
    void* context_ = nullptr;   // cmsContext: this conversion's own, so its messages stay with it
    void* transform_ = nullptr; // cmsHTRANSFORM for RGB and CMYK pictures
    void* invertedTransform_ = nullptr; // CMYK pictures whose inks are stored inverted
    uint8_t greyTable_[256] = {}; // grey pictures: each stored grey to its sRGB grey
    bool grey_ = false;
    YKProfilePixels pixels_ = YKProfilePixels::rgb;
    std::string description_;
    std::string messages_; // what LittleCMS said; the context keeps its address
};

/// The sentence a reader hands back for a profile that cannot be used (`why` says what is wrong with it).
std::string YKUnusableProfileWarning(const std::string& why);
