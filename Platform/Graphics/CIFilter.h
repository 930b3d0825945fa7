#pragma once
#include "CIFilters.h"
#include "CIImage.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

/// A value of a filter input.
using CIFilterValue = std::variant<std::monostate, CIImageRef, double, CIVector, CIColor, CGAffineTransform, CGRect>;

inline const std::string kCIInputImageKey = "inputImage";
inline const std::string kCIInputBackgroundImageKey = "inputBackgroundImage";
inline const std::string kCIOutputImageKey = "outputImage";
inline const std::string kCIInputSaturationKey = "inputSaturation";
inline const std::string kCIInputBrightnessKey = "inputBrightness";
inline const std::string kCIInputContrastKey = "inputContrast";
inline const std::string kCIInputRadiusKey = "inputRadius";
inline const std::string kCIInputExtentKey = "inputExtent";
inline const std::string kCIInputScaleKey = "inputScale";
inline const std::string kCIInputTransformKey = "inputTransform";
inline const std::string kCIInputColorKey = "inputColor";
inline const std::string kCIInputCenterKey = "inputCenter";

/// A filter with named inputs, for code that chains filters by name (compositions, effects). The built-in
/// filters answer to their names ("CIGaussianBlur", "CIColorControls", ...) and compute with the functions of
/// CIFilters.h; subclasses implement outputImage() for filters of their own.
class CIFilter {
public:
    explicit CIFilter(std::string name = {}) : name_(std::move(name)) {}
    virtual ~CIFilter() = default;

    /// A built-in filter with its default inputs set; nullptr for an unknown name.
    static std::shared_ptr<CIFilter> filterWithName(const std::string& name);
    /// The names filterWithName knows.
    static std::vector<std::string> filterNames();

    const std::string& name() const { return name_; }
    /// Puts every input back to its default.
    virtual void setDefaults();

    void setValue(const CIFilterValue& value, const std::string& key) { values_[key] = value; }
    /// The input under key, or the output image for kCIOutputImageKey; monostate when unset.
    CIFilterValue valueForKey(const std::string& key) const;

    CIImageRef inputImage() const;
    void setInputImage(const CIImageRef& image) { setValue(image, kCIInputImageKey); }

    /// The filtered image; nullptr when a required input is missing, or when the inputs would need a working
    /// buffer past the decoded-size ceiling or more memory than there is (a line on standard error says why).
    virtual CIImageRef outputImage() const;
    /// For a colour filter (one that changes each pixel from that pixel alone), what it does to a pixel with the
    /// inputs set now; its output image is this function run on the input image. nullptr for other filters.
    virtual CIColorFunction colorFunction() const;

    /// Typed reads of inputs, with the fallback when the input is unset or of another type.
    double doubleForKey(const std::string& key, double fallback) const;
    CIImageRef imageForKey(const std::string& key) const;
    CIVector vectorForKey(const std::string& key, const CIVector& fallback) const;
    CIColor colorForKey(const std::string& key, const CIColor& fallback) const;

protected:
    std::string name_;
    std::map<std::string, CIFilterValue> values_;
};

/// Runs a filter computation: inputs that would need a working buffer past the decoded-size ceiling
/// (YKDecodedSizeLimitException), or more memory than there is, give nullptr and a line on standard error naming
/// the filter and the size instead of an exception. Other exceptions pass through.
CIImageRef CIFilterOutputOrNothing(const std::string& filterName, const std::function<CIImageRef()>& compute);
