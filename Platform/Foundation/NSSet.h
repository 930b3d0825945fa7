#pragma once
#include "NSObject.h"

#include <vector>

/// An unordered collection of distinct objects (distinct by identity). Keyed form: "NS.objects", like an
/// array; "NSMutableSet" reads as NSSet. Order is kept as inserted so archives are reproducible.
class NSSet : public NSObject {
public:
    NS_OBJECT_CLASS(NSSet, NSObject)

    NSSet() = default;
    explicit NSSet(const std::vector<NSObjectPtr>& objects);
    static std::shared_ptr<NSSet> make(const std::vector<NSObjectPtr>& objects = {}) {
        return std::make_shared<NSSet>(objects);
    }

    const std::vector<NSObjectPtr>& allObjects() const { return objects_; }
    std::size_t count() const { return objects_.size(); }
    bool containsObject(const NSObjectPtr& object) const;
    /// Adds the object unless it is already a member (same pointer).
    void addObject(const NSObjectPtr& object);

    bool isCollection() const override { return true; }
    void encodeWithCoder(NSCoder& coder) const override;
    void initWithCoder(NSCoder& coder) override;

private:
    std::vector<NSObjectPtr> objects_;
};
