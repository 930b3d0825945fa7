#pragma once
#include "NSObject.h"

#include <vector>

/// An ordered list of objects (elements may be nullptr only while being built; archives hold no null
/// elements). Keyed form: "NS.objects", an array of references. Mutable arrays of other archives
/// ("NSMutableArray") read as NSArray.
class NSArray : public NSObject {
public:
    NS_OBJECT_CLASS(NSArray, NSObject)

    NSArray() = default;
    explicit NSArray(std::vector<NSObjectPtr> objects) : objects_(std::move(objects)) {}
    static std::shared_ptr<NSArray> make(std::vector<NSObjectPtr> objects = {}) {
        return std::make_shared<NSArray>(std::move(objects));
    }

    const std::vector<NSObjectPtr>& objects() const { return objects_; }
    std::vector<NSObjectPtr>& mutableObjects() { return objects_; }
    std::size_t count() const { return objects_.size(); }
    const NSObjectPtr& objectAtIndex(std::size_t index) const;
    void addObject(NSObjectPtr object) { objects_.push_back(std::move(object)); }

    bool isCollection() const override { return true; }
    void encodeWithCoder(NSCoder& coder) const override;
    void initWithCoder(NSCoder& coder) override;

private:
    std::vector<NSObjectPtr> objects_;
};
