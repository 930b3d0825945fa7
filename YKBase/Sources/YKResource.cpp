/*
 * Finds the file behind a document's resource, copies it into the package or refreshes the
 * references to it, and archives the fields. sourceFilename_ links the steps: reanchorSource sets
 * it from what absoluteFilename resolves, and saving copies from it or derives the external paths
 * and alias from it. The document path has to be set before resolving, since the internal and the
 * package-relative path are built on it. The paths behind lock_ are read through accessors that
 * return copies.
 */
#include "YKResource.h"

#include "NSCoder.h"
#include "NSData.h"
#include "NSException.h"
#include "NSString.h"
#include "NSString+PaxBase.h"
#include "YKDebug.h"
#include "YKFileAlias.h"
#include "YKFileCopy.h"
#include "YKFileReplacement.h"

#include <cerrno>
#include <cstdlib>

namespace fs = std::filesystem;

namespace {

// False also when the system reports an error, since this form of exists does not throw; a folder
// counts as existing.
bool fileExists(const fs::path& path) {
    std::error_code error;
    return !path.empty() && fs::exists(path, error);
}

/// A name read from an archive must stay inside the package: a file name is one plain component, a subpath a
/// relative path without "..".
bool isPlainFileName(const fs::path& name) {
    // The empty test comes first because the begin iterator of an empty path must not be advanced.
    // "a/b" and "a/" both have two parts and are refused.
    return !name.empty() && name.is_relative() && ++name.begin() == name.end() && name != "." && name != "..";
}

bool staysInside(const fs::path& subpath) {
    if (subpath.is_absolute() || subpath.has_root_name())
        return false;
    // Refuses any ".." part, even in "a/../b", which would end up inside; an empty subpath passes.
    for (const fs::path& part : subpath)
        if (part == "..")
            return false;
    return true;
}

} // namespace

// ---- accessors --------------------------------------------------------------------------------------------------

fs::path YKResource::sourceFilename() const {
    // The mutex is not recursive: code holding lock_ must not call these accessors.
    std::lock_guard<std::mutex> lock(lock_);
    return sourceFilename_;
}
void YKResource::setSourceFilename(const fs::path& path) {
    std::lock_guard<std::mutex> lock(lock_);
    sourceFilename_ = path;
}
fs::path YKResource::documentPath() const {
    std::lock_guard<std::mutex> lock(lock_);
    return documentPath_;
}
void YKResource::setDocumentPath(const fs::path& path) {
    std::lock_guard<std::mutex> lock(lock_);
    documentPath_ = path;
}
fs::path YKResource::internalFilename() const {
    std::lock_guard<std::mutex> lock(lock_);
    return internalFilename_;
}
void YKResource::setInternalFilename(const fs::path& name) {
    std::lock_guard<std::mutex> lock(lock_);
    internalFilename_ = name;
}
fs::path YKResource::internalSubpath() const {
    std::lock_guard<std::mutex> lock(lock_);
    return internalSubpath_;
}
void YKResource::setInternalSubpath(const fs::path& subpath) {
    std::lock_guard<std::mutex> lock(lock_);
    internalSubpath_ = subpath;
}

std::shared_ptr<YKFileAlias> YKResource::externalAlias() const {
    return std::dynamic_pointer_cast<YKFileAlias>(externalAlias_);
}

// ---- resolving --------------------------------------------------------------------------------------------------

fs::path YKResource::absoluteInternalFilename() const {
    const fs::path package = documentPath(), name = internalFilename(), subpath = internalSubpath();
    if (storageType_ != YKResourceStorageInternal || package.empty() || name.empty())
        return {};
    if (!isPlainFileName(name) || !staysInside(subpath)) {
        YKLogError("Resource name leads out of the document: {}", (subpath / name).string());
        return {};
    }
    // The file need not exist. Package /d/A and name x.png without a subpath give /d/A/./x.png, as
    // nothing normalises the path here.
    return package / (subpath.empty() ? fs::path(".") : subpath) / name;
}

bool YKResource::absoluteInternalFileExists() const {
    return fileExists(absoluteInternalFilename());
}

fs::path YKResource::absoluteExternalFilename() const {
    // An alias that leads to no existing file falls through to the stored paths instead of ending
    // the search.
    if (auto alias = externalAlias()) {
        fs::path resolved = alias->resolvedPath();
        if (fileExists(resolved))
            return resolved;
    }
    if (fileExists(externalAbsoluteFilename_))
        return externalAbsoluteFilename_;
    const fs::path package = documentPath();
    if (!externalRelativeFilename_.empty() && !package.empty()) {
        // Normalised by text alone: package /d/A with ../pics/x.png gives /d/pics/x.png.
        fs::path relative = (package / externalRelativeFilename_).lexically_normal();
        if (fileExists(relative))
            return relative;
    }
    return {};
}

fs::path YKResource::absoluteFilename() const {
    fs::path resolved;
    if (storageType_ == YKResourceStorageExternal) {
        resolved = absoluteExternalFilename();
    } else {
        resolved = absoluteInternalFilename();
        // absoluteInternalFilename only builds the path, so existence is tested here; clearing the
        // result lets the source file be tried next.
        if (!fileExists(resolved)) {
            YKLogError("Can't find resource at path: {}", resolved.string());
            resolved.clear();
        }
    }
    if (!resolved.empty())
        return resolved;
    const fs::path source = sourceFilename();
    if (source.empty())
        return {};
    if (fileExists(source))
        return source;
    YKLogError("Can't find resource at path (2): {}", source.string());
    return {};
}

bool YKResource::reanchorSource() {
    fs::path resolved = absoluteFilename();
    if (resolved.empty())
        return false;
    setSourceFilename(resolved);
    return true;
}

// ---- saving -----------------------------------------------------------------------------------------------------

bool YKResource::writeInternalResourceFileToDocument(std::error_code* failure) {
    if (storageType_ == YKResourceStorageExternal)
        NSException::raise("External resource cannot be copied into doc wrapper");
    if (documentPath().empty() || internalFilename().empty())
        NSException::raise("Unknown document path");
    const fs::path source = sourceFilename(), destination = absoluteInternalFilename();
    // The paths are compared as written, not by the file they reach; once reanchorSource has found
    // the internal copy, both sides are built the same way and match. failure is not touched on
    // this return, so a caller who cleared it first can tell nothing to copy from a failed copy.
    if (source.empty() || destination.empty() || source == destination)
        return false;
    // Through a temporary copy renamed into place: the destination is either the old file or a complete new
    // copy, never a mix.
    std::error_code code;
    std::string reason;
    const bool copied = YKReplaceFile(
        destination,
        [&source, &code](const fs::path& temporary, std::string* error) {
            // The bytes only: a disk that keeps no mode per file (a FAT stick) refuses to be given the source's.
            const bool copied = YKCopyFileContents(source, temporary, code);
            if (!copied && error)
                *error = code.message();
            return copied;
        },
        &reason);
    // errno is read before the log call, which could change it; EIO stands in when errno is 0, so
    // that failure never holds a success code.
    if (!copied) {
        // The copy's own failure, else what the system said last (making, flushing or renaming the copy).
        if (!code)
            code = std::error_code(errno ? errno : EIO, std::generic_category());
        YKLogError("The file {} cannot be copied to {}: {}", source.string(), destination.string(), reason);
        if (failure)
            *failure = code;
    }
    return copied;
}

void YKResource::updateExternalReferences() {
    // All three references come from the source path: an empty source clears them all, an empty
    // package only the relative path. The alias held before is replaced, whether ours or another
    // system's.
    const fs::path source = sourceFilename(), package = documentPath();
    externalRelativeFilename_ = package.empty() || source.empty()
                                    ? fs::path()
                                    : fs::path(yk_relativePathFrom(source.string(), package.string()));
    externalAbsoluteFilename_ = source;
    externalAlias_ = source.empty() ? nullptr : YKFileAlias::aliasWithPath(source);
}

// ---- archive form -----------------------------------------------------------------------------------------------

namespace {
void encodePath(NSCoder& coder, const fs::path& path, const std::string& key) {
    coder.encodeObject(path.empty() ? nullptr : NSString::make(path.string()), key);
}
} // namespace

void YKResource::encodeWithCoder(NSCoder& coder) const {
    // A coder without keys gets nothing written. The key strings below must stay the same as those
    // in initWithCoder.
    if (!coder.allowsKeyedCoding())
        return;
    encodePath(coder, sourceFilename(), "YK_sourceFilename");
    coder.encodeInt32(storageType_, "YK_storageType");
    encodePath(coder, internalFilename(), "YK_internalFilename");
    encodePath(coder, internalSubpath(), "YK_internalSubpath");
    encodePath(coder, externalAbsoluteFilename_, "YK_externalAbsoluteFilename");
    encodePath(coder, externalRelativeFilename_, "YK_externalRelativeFilename");
    coder.encodeObject(externalAlias_, "YK_externalAlias");
}

void YKResource::initWithCoder(NSCoder& coder) {
    // Without keyed coding the resource ends up internal, unlike a newly made one, which is
    // external.
    storageType_ = YKResourceStorageInternal;
    if (!coder.allowsKeyedCoding())
        return;
    setSourceFilename(coder.decodeString("YK_sourceFilename"));
    storageType_ = coder.decodeInt32("YK_storageType");
    // Name and subpath are not tested here but in absoluteInternalFilename, each time a path is
    // built from them.
    setInternalFilename(coder.decodeString("YK_internalFilename"));
    setInternalSubpath(coder.decodeString("YK_internalSubpath"));
    externalAbsoluteFilename_ = coder.decodeString("YK_externalAbsoluteFilename");
    externalRelativeFilename_ = coder.decodeString("YK_externalRelativeFilename");
    // Our own record, or another system's record (a data blob) that is kept for writing back but never
    // resolved. A record of a class this program does not know is dropped: the paths still find the file.
    try {
        NSObjectPtr alias = coder.decodeObject("YK_externalAlias");
        // An object of any other class is dropped without a log entry, leaving externalAlias_ as
        // it was.
        if (std::dynamic_pointer_cast<YKFileAlias>(alias) || std::dynamic_pointer_cast<NSData>(alias))
            externalAlias_ = alias;
    } catch (const NSException& e) {
        // An unknown class is recognised by the wording of the reason alone; if the decoder's text
        // changes, that exception goes on to the caller like the others.
        if (e.reason().find("(class unknown)") == std::string::npos)
            throw;
        YKLogWarning("Ignoring an alias record of an unknown kind: {}", e.reason());
    }
}
