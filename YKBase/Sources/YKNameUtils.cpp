#include "YKNameUtils.h"

#include <unordered_set>

std::string YKNameUtils::proposeAvailableNameFromPrefix(const std::string& prefix,
                                                        const std::vector<std::string>& existingNames) {
    const std::unordered_set<std::string> taken(existingNames.begin(), existingNames.end());
    // At most existingNames.size() + 1 candidates are needed: each name can block one number.
    for (size_t n = 1;; ++n) {
        std::string candidate = prefix + " " + std::to_string(n);
        if (!taken.count(candidate))
            return candidate;
    }
}
