#pragma once
#include "NSObject.h"
#include "YKChannel.h"

#include <memory>
#include <string>

class NSNumber;
class VLMorphTarget;

/// A named group of curves of a morph target with a depth: the height becomes the third coordinate of the
/// landmarks of its curves, and every transition keeps one motion channel per layer. Each target has one
/// default layer, never removed, and any number of further layers.
///
/// Ownership: the target owns its layers (std::shared_ptr); `morphTarget()` is a plain back pointer set when
/// the target creates or inserts the layer (a layer read from an archive has none until then, and its
/// `didChange` does nothing). Curves refer to their layer without owning it.
class VLLayer : public NSObject {
public:
    NS_OBJECT_CLASS(VLLayer, NSObject)

    /// Named "<layer_default_name> - <n>" with the next number of the process-wide layer counter.
    VLLayer();
    /// A layer about to be read from an archive: it takes no number from the counter.
    struct ForDecoding {};
    explicit VLLayer(ForDecoding) {}
    ~VLLayer() override;

    /// A new layer (consumes a counter value).
    static std::shared_ptr<VLLayer> layer();
    /// The localized name of the default layer.
    static std::string defaultLayerName();

    std::string name() const { return name_; }
    void setName(const std::string& name) { name_ = name; }
    /// The depth, or nullptr when none was given.
    const std::shared_ptr<NSNumber>& height() const { return height_; }
    /// Stores and tells the target when the value differs from the stored one; an equal value changes nothing.
    void setHeight(const std::shared_ptr<NSNumber>& height);

    VLMorphTarget* morphTarget() const { return morphTarget_.get(); }
    void setMorphTarget(VLMorphTarget* target);
    /// Forwards to the owning target; nothing without one.
    void didChange();

    /// Keyed: "VL_name" and "VL_height". A sequential coder writes nothing.
    void encodeWithCoder(NSCoder& coder) const override;
    /// Keyed: the two keys. Sequential (the first document version): the name object, then the height object.
    void initWithCoder(NSCoder& coder) override;

private:
    YKBackReference<VLMorphTarget> morphTarget_;
    std::string name_;
    std::shared_ptr<NSNumber> height_;
};
