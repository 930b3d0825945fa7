#pragma once
#include "NSException.h"

#include <filesystem>
#include <string>

/// A document package that cannot be opened or saved. `reason()` says exactly what went wrong, for the log: it may
/// hold the system's or a library's words. `sentenceKey()` names the string-table sentence the user reads instead,
/// which says what the user can do; its "%@" stands for `sentenceArgument()`, or for the document's name when that
/// is empty. Its name is VLDocumentPackageException.
class VLDocumentPackageFailure : public NSException {
public:
    VLDocumentPackageFailure(const char* sentenceKey, std::string reason, std::string sentenceArgument = {});

    const char* sentenceKey() const noexcept { return sentenceKey_; }
    const std::string& sentenceArgument() const noexcept { return sentenceArgument_; }

    [[noreturn]] static void raise(const char* sentenceKey, std::string reason, std::string sentenceArgument = {});

private:
    const char* sentenceKey_;
    std::string sentenceArgument_;
};

/// What the user reads of `failure`, a failed open or save of `package`: the failure's sentence when it is a
/// VLDocumentPackageFailure, else the sentence of `otherwiseKey` naming the package.
std::string VLDocumentPackageFailureSentence(const std::exception& failure, const char* otherwiseKey,
                                             const std::filesystem::path& package);
