/*
 * Gives the archive tests an object that writes its fields under string keys and reads them back
 * under the same keys, so it needs a keyed coder. Children and partner are owning pointers while
 * the parent is weak, so a tree built with addChild frees itself, but two nodes that are each
 * other's partner do not. The class must be registered before an archive that names it is read.
 */
#pragma once
// A small model class for the archive tests: typed fields, owned children, a shared reference and a
// conditional back-reference to the parent.
#include "NSCoder.h"
#include "NSObject.h"

#include <memory>
#include <string>
#include <vector>

class ArchiveTestNode : public NSObject {
public:
    NS_OBJECT_CLASS(ArchiveTestNode, NSObject)

    static std::shared_ptr<ArchiveTestNode> make(std::string name) {
        auto node = std::make_shared<ArchiveTestNode>();
        node->name = std::move(name);
        return node;
    }
    // Both ends of the link are set here. shared_from_this() needs this node to be owned by a
    // shared_ptr already, as one from make() is, and child must not be null. A child that had
    // another parent stays in that parent's list.
    void addChild(const std::shared_ptr<ArchiveTestNode>& child) {
        children.push_back(child);
        child->parent = std::static_pointer_cast<ArchiveTestNode>(shared_from_this());
    }

    std::string name;
    bool flag = false;
    int32_t small = 0;
    int64_t large = 0;
    float single = 0;
    double precise = 0;
    std::vector<uint8_t> bytes;
    std::vector<std::shared_ptr<ArchiveTestNode>> children;
    std::shared_ptr<ArchiveTestNode> partner; // strong, may form a cycle
    std::weak_ptr<ArchiveTestNode> parent;    // written conditionally

    void encodeWithCoder(NSCoder& coder) const override {
        coder.encodeString(name, "name");
        coder.encodeBool(flag, "flag");
        coder.encodeInt32(small, "small");
        coder.encodeInt64(large, "large");
        coder.encodeFloat(single, "single");
        coder.encodeDouble(precise, "precise");
        coder.encodeBytes(bytes, "bytes");
        coder.encodeArray(children, "children");
        coder.encodeObject(partner, "partner");
        // Encoding a child on its own does not pull in its parent; the link is kept if the parent
        // is also written unconditionally.
        coder.encodeConditionalObject(parent.lock(), "parent");
    }
    void initWithCoder(NSCoder& coder) override {
        name = coder.decodeString("name");
        flag = coder.decodeBool("flag");
        small = coder.decodeInt32("small");
        large = coder.decodeInt64("large");
        single = coder.decodeFloat("single");
        precise = coder.decodeDouble("precise");
        bytes = coder.decodeBytes("bytes");
        children = coder.decodeArrayOfClass<ArchiveTestNode>("children");
        partner = coder.decodeObjectOfClass<ArchiveTestNode>("partner");
        parent = coder.decodeObjectOfClass<ArchiveTestNode>("parent");
    }
};

/// Registers ArchiveTestNode with the class registry (once).
void registerArchiveTestNode();
