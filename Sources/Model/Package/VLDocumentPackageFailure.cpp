/*
 * Keeps two texts for a failed open or save: a precise reason for the log and a sentence for the
 * user. Code that finds a problem throws through `raise` or, when the system refused a write,
 * through `raiseWriteFailure`, which chooses the sentence from the errno value. Whoever catches
 * the exception passes it to `VLDocumentPackageFailureSentence`. The sentence travels as a key and
 * is looked up only there, while the cause is already in the user's words when it is thrown.
 */
#include "VLDocumentPackageFailure.h"

#include "VLDocumentPackageLayout.h"
#include "VLModelStrings.h"

#include <cerrno>

// `sentenceKey` is kept as a bare pointer, not copied, so it must outlive the exception: pass a
// string literal.
VLDocumentPackageFailure::VLDocumentPackageFailure(const char* sentenceKey, std::string reason,
                                                   std::string sentenceArgument, std::string cause)
    : NSException(VLDocumentPackageException, std::move(reason)), sentenceKey_(sentenceKey),
      sentenceArgument_(std::move(sentenceArgument)), cause_(std::move(cause)) {}

void VLDocumentPackageFailure::raise(const char* sentenceKey, std::string reason, std::string sentenceArgument) {
    throw VLDocumentPackageFailure(sentenceKey, std::move(reason), std::move(sentenceArgument));
}

namespace {

/// The key of the words the user reads for the system's refusal `systemError`: what the system said, in the
/// program's own words (the system's go to the log).
const char* causeKey(int systemError) {
    // A full disk or quota does not get here, as `raiseWriteFailure` handles both first.
    switch (systemError) {
    case ENOENT:
    case ENOTDIR:
        return "save_cause_no_folder";
    case EFBIG:
        return "save_cause_too_large";
    case ENAMETOOLONG:
        return "save_cause_name_too_long";
    case EINVAL:
        return "save_cause_not_accepted";
    case ENOSYS:
    case EOPNOTSUPP:
        return "save_cause_not_supported";
    case EROFS:
        return "save_cause_read_only";
    case EACCES:
    case EPERM:
        return "save_cause_not_allowed";
    case EBUSY:
    case ETXTBSY:
        return "save_cause_in_use";
    case EIO:
        return "save_cause_disk_error";
    case ENODEV:
    case ENXIO:
    case ESTALE:
    case ENOTCONN:
    case EHOSTDOWN:
    case EHOSTUNREACH:
        return "save_cause_disk_gone";
    default:
        return "save_cause_refused";
    }
}

} // namespace

void VLDocumentPackageFailure::raiseWriteFailure(std::string reason, int systemError) {
    if (systemError == 0 || systemError == ENOSPC || systemError == EDQUOT)
        raise("save_document_not_written", std::move(reason));
    // The empty argument makes the sentence name the document. EROFS, for example, gives
    // "save_document_refused" with the words of "save_cause_read_only" as its second part.
    throw VLDocumentPackageFailure("save_document_refused", std::move(reason), {},
                                   VLLocalizedString(causeKey(systemError)));
}

std::string VLDocumentPackageFailureSentence(const std::exception& failure, const char* otherwiseKey,
                                             const std::filesystem::path& package) {
    // Casting the pointer gives null for other exceptions instead of throwing, so they fall back
    // to `otherwiseKey`.
    const auto* known = dynamic_cast<const VLDocumentPackageFailure*>(&failure);
    if (!known)
        return VLLocalizedString(otherwiseKey, package.filename().string());
    const std::string named =
        known->sentenceArgument().empty() ? package.filename().string() : known->sentenceArgument();
    if (!known->cause().empty())
        return VLLocalizedStringWithArguments(known->sentenceKey(), {named, known->cause()});
    return VLLocalizedString(known->sentenceKey(), named);
}
