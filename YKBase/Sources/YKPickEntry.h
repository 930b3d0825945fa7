#pragma once
#include "CGGeometry.h"

#include <cstdint>
#include <memory>
#include <vector>

/// A node of a tree of OpenGL picking results: the selection name hit, an index, the object picked and the point
/// of the hit, with the entries found beneath it. The root owns the tree.
class YKPickEntry {
public:
    YKPickEntry() = default;
    YKPickEntry(uint32_t name, int32_t index, std::shared_ptr<void> object, CGPoint point)
        : name_(name), index_(index), object_(std::move(object)), point_(point) {}
    static std::shared_ptr<YKPickEntry> pickEntryWithName(uint32_t name, int32_t index, std::shared_ptr<void> object,
                                                          CGPoint point) {
        return std::make_shared<YKPickEntry>(name, index, std::move(object), point);
    }

    void addChild(std::shared_ptr<YKPickEntry> child) { children_.push_back(std::move(child)); }
    const std::vector<std::shared_ptr<YKPickEntry>>& children() const { return children_; }

    uint32_t name() const { return name_; }
    int32_t index() const { return index_; }
    const std::shared_ptr<void>& object() const { return object_; }
    template <class T> std::shared_ptr<T> objectAs() const { return std::static_pointer_cast<T>(object_); }
    CGPoint point() const { return point_; }

private:
    std::vector<std::shared_ptr<YKPickEntry>> children_;
    uint32_t name_ = 0;
    int32_t index_ = 0;
    std::shared_ptr<void> object_;
    CGPoint point_;
};

/// The OpenGL selection name of a class: 0 unless the class specialises this.
template <class T> uint32_t yk_pickName() {
    return 0;
}
