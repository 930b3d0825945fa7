#pragma once
// The data archive of the oldest documents: a sequential archive of a dictionary holding the curves and the
// layers of the only target. The curves are in a form this program does not read; the test writes them with a
// stand-in that names itself after the curve class.
#include "NSArchiver.h"
#include "NSArray.h"
#include "NSDictionary.h"
#include "NSNumber.h"
#include "NSString.h"

#include <functional>
#include <string>
#include <vector>

/// Writes itself into a sequential archive under another class's name.
class SequentialForgery : public NSObject {
public:
    SequentialForgery(std::string name, std::function<void(NSCoder&)> write)
        : name_(std::move(name)), write_(std::move(write)) {}
    std::string className() const override { return name_; }
    std::vector<std::string> classHierarchy() const override { return {name_, "NSObject"}; }
    void encodeWithCoder(NSCoder& coder) const override { write_(coder); }

private:
    std::string name_;
    std::function<void(NSCoder&)> write_;
};

/// The curves first (each naming the layer "Eyes" it lies on), then the layers.
inline std::vector<uint8_t> legacyDocumentArchive(bool withCurves) {
    auto layer = std::make_shared<SequentialForgery>("VLLayer", [](NSCoder& coder) {
        coder.encodeObject(NSString::make("Eyes"));
        coder.encodeObject(NSNumber::numberWithInt(2));
    });
    auto curve = std::make_shared<SequentialForgery>("VLCurve", [layer](NSCoder& coder) {
        int32_t count = 2;
        coder.encodeValueOfObjCType("i", &count);
        const float points[4] = {0.1f, 0.2f, 0.3f, 0.4f};
        coder.encodeArrayOfObjCType("f", 4, points);
        coder.encodeObject(layer);
        const char closed = 1;
        coder.encodeValueOfObjCType("c", &closed);
    });
    auto root = NSDictionary::make();
    if (withCurves)
        root->setObject(NSArray::make({curve, curve}), "Curves");
    root->setObject(NSArray::make({layer}), "Layers");
    return NSArchiver::archivedDataWithRootObject(root);
}
