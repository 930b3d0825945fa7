#pragma once
#include <string>
#include <vector>

class YKNameUtils {
public:
    /// The first "prefix n" (n = 1, 2, 3…) that is none of the existing names (exact comparison).
    static std::string proposeAvailableNameFromPrefix(const std::string& prefix,
                                                      const std::vector<std::string>& existingNames);
};
