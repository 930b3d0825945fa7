#pragma once
#include "NSObject.h"

#include <cstdint>
#include <filesystem>
#include <memory>

/// Our own persistent reference to a file outside a document: its path together with the identity (device
/// and inode) of the file that was there when the record was made. It resolves only while that same file is
/// still at that path; callers fall back to the paths they keep themselves.
///
/// Keyed archive form: "YKFileAlias_path" (string), "YKFileAlias_device" and "YKFileAlias_inode" (int64).
class YKFileAlias : public NSObject {
public:
    NS_OBJECT_CLASS(YKFileAlias, NSObject)

    YKFileAlias() = default;
    /// Records the path and the identity of the file there (0 and 0 when there is none).
    static std::shared_ptr<YKFileAlias> aliasWithPath(const std::filesystem::path& path);

    /// The path when the recorded file is still there (same device and inode; any file there when the record
    /// has no identity), else empty.
    std::filesystem::path resolvedPath() const;

    const std::filesystem::path& path() const { return path_; }
    uint64_t device() const { return device_; }
    uint64_t inode() const { return inode_; }

    void encodeWithCoder(NSCoder& coder) const override;
    void initWithCoder(NSCoder& coder) override;

private:
    std::filesystem::path path_;
    uint64_t device_ = 0;
    uint64_t inode_ = 0;
};
