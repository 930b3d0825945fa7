#pragma once
#include "NSObject.h"

/// A colour as four components in 0...1. Keyed form: "NSColorSpace" 1 (calibrated RGB) or 2 (device RGB) with
/// "NSRGB" = the components as ASCII text "r g b[ a]" followed by a NUL byte (alpha written only when it is not
/// 1); grey colours of other archives (colour space 3 or 4, "NSWhite" = "w[ a]") read as equal RGB
/// components. Sequential archives hold the kind (1 calibrated, 2 device RGB; 3 and 4 grey) as a "c" value,
/// then the components as one group of floats ("ffff", or "ff" for grey and alpha).
class NSColor : public NSObject {
public:
    NS_OBJECT_CLASS(NSColor, NSObject)

    NSColor() = default;
    NSColor(double r, double g, double b, double a, bool calibrated = true)
        : red_(r), green_(g), blue_(b), alpha_(a), calibrated_(calibrated) {}
    static std::shared_ptr<NSColor> colorWithCalibratedRed(double r, double g, double b, double a) {
        return std::make_shared<NSColor>(r, g, b, a, true);
    }
    static std::shared_ptr<NSColor> colorWithDeviceRed(double r, double g, double b, double a) {
        return std::make_shared<NSColor>(r, g, b, a, false);
    }

    double redComponent() const { return red_; }
    double greenComponent() const { return green_; }
    double blueComponent() const { return blue_; }
    double alphaComponent() const { return alpha_; }
    bool isCalibrated() const { return calibrated_; }

    void encodeWithCoder(NSCoder& coder) const override;
    void initWithCoder(NSCoder& coder) override;

private:
    double red_ = 0, green_ = 0, blue_ = 0, alpha_ = 1;
    bool calibrated_ = true;
};
