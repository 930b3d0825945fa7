#pragma once
#include "NSException.h"

#include <filesystem>
#include <string>

/// A document package that cannot be opened or saved. `reason()` says exactly what went wrong, for the log: it may
/// hold the system's or a library's words. `sentenceKey()` names the string-table sentence the user reads instead,
/// which says what the user can do; its first "%@" stands for `sentenceArgument()`, or for the document's name when
/// that is empty, and its second for `cause()`. Its name is VLDocumentPackageException.
class VLDocumentPackageFailure : public NSException {
public:
    VLDocumentPackageFailure(const char* sentenceKey, std::string reason, std::string sentenceArgument = {},
                             std::string cause = {});

    const char* sentenceKey() const noexcept { return sentenceKey_; }
    const std::string& sentenceArgument() const noexcept { return sentenceArgument_; }
    /// Why the system refused, in the words the user reads; empty when the sentence names no cause.
    const std::string& cause() const noexcept { return cause_; }

    [[noreturn]] static void raise(const char* sentenceKey, std::string reason, std::string sentenceArgument = {});
    /// A save the system refused with `systemError` (an errno value): a full disk or quota is told to make room,
    /// any other refusal is named (a file too large for the disk, an operation the disk does not support, a disk
    /// gone...) in the program's words, never guessed to be a lack of room; 0, no word from the system, gives the
    /// general sentence.
    [[noreturn]] static void raiseWriteFailure(std::string reason, int systemError);

private:
    const char* sentenceKey_;
    std::string sentenceArgument_;
    std::string cause_;
};

/// What the user reads of `failure`, a failed open or save of `package`: the failure's sentence when it is a
/// VLDocumentPackageFailure, else the sentence of `otherwiseKey` naming the package.
std::string VLDocumentPackageFailureSentence(const std::exception& failure, const char* otherwiseKey,
                                             const std::filesystem::path& package);
