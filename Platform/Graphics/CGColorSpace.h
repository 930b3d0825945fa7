#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>

/// A colour space of pixel data. The filter layer computes in linear light with the primaries of sRGB (its
/// working space); a colour space says how its values map to and from that space. Generic and device RGB use
/// the sRGB curve, generic grey the same curve on one channel, linear RGB is the working space itself, and an
/// ICC space converts through its profile (LittleCMS).
class CGColorSpace {
public:
    enum class Kind { LinearRGB, GenericRGB, DeviceRGB, GenericGray, ICC };

    static std::shared_ptr<CGColorSpace> create(Kind kind);
    /// nullptr when the bytes are not an RGB or grey ICC profile.
    static std::shared_ptr<CGColorSpace> createWithICCProfile(const std::vector<uint8_t>& profile);
    ~CGColorSpace();

    Kind kind() const { return kind_; }
    /// 1 for grey spaces, 3 for RGB ones.
    int numberOfComponents() const;
    /// The profile bytes of an ICC space; empty for the built-in spaces.
    const std::vector<uint8_t>& iccProfile() const { return icc_; }
    /// Description read from an ICC profile; the kind's name for the others.
    std::string name() const;

    /// In place on CV_32FC4 R G B A with straight (not premultiplied) colour: this space's values to linear
    /// working values, and back. Alpha is untouched. For a grey space the colour is read from the red channel and
    /// written to all three.
    void toWorking(cv::Mat& rgba) const;
    void fromWorking(cv::Mat& rgba) const;

    /// The decoded (working) value of an 8-bit code in this space's curve; identity/255 for linear spaces.
    /// ICC spaces answer the sRGB curve, as a reasonable first step before their profile transform.
    const float* decodeTable8() const;

    CGColorSpace(const CGColorSpace&) = delete;
    CGColorSpace& operator=(const CGColorSpace&) = delete;

private:
    explicit CGColorSpace(Kind kind) : kind_(kind) {}
    Kind kind_;
    std::vector<uint8_t> icc_;
    void* profile_ = nullptr;    // cmsHPROFILE of an ICC space
    void* toLinear_ = nullptr;   // cmsHTRANSFORM profile -> working
    void* fromLinear_ = nullptr; // cmsHTRANSFORM working -> profile
    bool grey_ = false;
};

using CGColorSpaceRef = std::shared_ptr<CGColorSpace>;

/// The sRGB transfer curve and its inverse on one value (no clamping of values above 1; negative values mirror).
float YKSRGBToLinear(float v);
float YKLinearToSRGB(float v);
/// The same curves as the colour spaces apply them to pixels: sampled over 0…1 and interpolated (exact outside),
/// for code that converts pixels one at a time and must agree with the spaces' conversions.
float YKSRGBToLinearSampled(float v);
float YKLinearToSRGBSampled(float v);

/// The bytes of an ICC profile for video RGB: the given primaries and D65 white with the Rec. 709 transfer curve
/// (used for the "HDTV" (Rec. 709 primaries) and "SDTV" (SMPTE-C primaries) profiles).
std::vector<uint8_t> YKCreateVideoICCProfile(bool hdtv);

/// The bytes of an sRGB ICC profile (IEC 61966-2.1 primaries, D65 white and transfer curve), described as "sRGB
/// IEC61966-2.1": the tag of pictures whose pixels are sRGB. Made once; every call answers the same bytes.
const std::vector<uint8_t>& YKSRGBICCProfile();
