#pragma once
#include "NSObject.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>

class YKFileAlias;

/// A file a document refers to: either a copy kept inside the document package (internal) or a file outside
/// it (external), reached through an alias record, its last absolute path and its path relative to the
/// package, in that order. The document sets `documentPath` before using a resource; on opening it calls
/// `reanchorSource`, on saving `writeInternalResourceFileToDocument` or `updateExternalReferences`.
///
/// Paths are empty when not set. Keyed archives hold every field but `documentPath`; an alias record written
/// by another system (a data blob) is kept as it is and never resolved.
class YKResource : public NSObject {
public:
    NS_OBJECT_CLASS(YKResource, NSObject)

    enum : int32_t { YKResourceStorageInternal = 0, YKResourceStorageExternal = 1 };

    /// External.
    YKResource() = default;
    static std::shared_ptr<YKResource> resource() { return std::make_shared<YKResource>(); }

    /// documentPath / (internalSubpath or ".") / internalFilename for an internal resource with both set;
    /// empty otherwise, and also (with an error logged) when the names would lead out of the package.
    std::filesystem::path absoluteInternalFilename() const;
    bool absoluteInternalFileExists() const;
    /// The first of alias, absolute path and package-relative path that leads to an existing file; empty when
    /// none does.
    std::filesystem::path absoluteExternalFilename() const;
    /// The resolved file: the external or internal one, else `sourceFilename` when it still exists; empty (and
    /// an error logged) when the file is missing.
    std::filesystem::path absoluteFilename() const;

    /// Copies the source file into the package (through a temporary file renamed into place, so a resave
    /// replaces an older copy). False when there is nothing to copy (no source, or the source already is the
    /// internal copy) or the copy failed. Raises "External resource cannot be copied into doc wrapper" for an
    /// external resource and "Unknown document path" without a package path or file name. Only the file's bytes
    /// are copied, never its mode. A failed copy logs why and, given `failure`, sets it to the system's reason.
    bool writeInternalResourceFileToDocument(std::error_code* failure = nullptr);
    /// Refreshes the relative path, the absolute path and the alias record from `sourceFilename`.
    void updateExternalReferences();
    /// Sets `sourceFilename` to `absoluteFilename` and answers true when that is found; else changes nothing.
    bool reanchorSource();

    std::filesystem::path sourceFilename() const;
    void setSourceFilename(const std::filesystem::path& path);
    std::filesystem::path documentPath() const;
    void setDocumentPath(const std::filesystem::path& path);
    std::filesystem::path internalFilename() const;
    void setInternalFilename(const std::filesystem::path& name);
    std::filesystem::path internalSubpath() const;
    void setInternalSubpath(const std::filesystem::path& subpath);
    int32_t storageType() const { return storageType_; }
    void setStorageType(int32_t storageType) { storageType_ = storageType; }

    std::filesystem::path externalAbsoluteFilename() const { return externalAbsoluteFilename_; }
    std::filesystem::path externalRelativeFilename() const { return externalRelativeFilename_; }
    /// Our alias record, or null (none, or one from another system).
    std::shared_ptr<YKFileAlias> externalAlias() const;

    void encodeWithCoder(NSCoder& coder) const override;
    void initWithCoder(NSCoder& coder) override;

private:
    mutable std::mutex lock_;
    std::filesystem::path sourceFilename_;
    std::filesystem::path documentPath_;
    std::filesystem::path internalFilename_;
    std::filesystem::path internalSubpath_;
    int32_t storageType_ = YKResourceStorageExternal;
    std::filesystem::path externalAbsoluteFilename_;
    std::filesystem::path externalRelativeFilename_;
    /// A YKFileAlias, or the record another system wrote, kept so that saving writes it back unchanged.
    NSObjectPtr externalAlias_;
};
