#include "VLDocumentPackageFailure.h"

#include "VLDocumentPackageLayout.h"
#include "VLModelStrings.h"

VLDocumentPackageFailure::VLDocumentPackageFailure(const char* sentenceKey, std::string reason,
                                                   std::string sentenceArgument)
    : NSException(VLDocumentPackageException, std::move(reason)), sentenceKey_(sentenceKey),
      sentenceArgument_(std::move(sentenceArgument)) {}

void VLDocumentPackageFailure::raise(const char* sentenceKey, std::string reason, std::string sentenceArgument) {
    throw VLDocumentPackageFailure(sentenceKey, std::move(reason), std::move(sentenceArgument));
}

std::string VLDocumentPackageFailureSentence(const std::exception& failure, const char* otherwiseKey,
                                             const std::filesystem::path& package) {
    const auto* known = dynamic_cast<const VLDocumentPackageFailure*>(&failure);
    if (!known)
        return VLLocalizedString(otherwiseKey, package.filename().string());
    return VLLocalizedString(known->sentenceKey(), known->sentenceArgument().empty() ? package.filename().string()
                                                                                     : known->sentenceArgument());
}
