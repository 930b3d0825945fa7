#include "VLHandoverRequest.h"

#include <climits>

namespace {

constexpr std::string_view header = "velora-open 1\n";
/// The longest path the system opens.
constexpr size_t maximumPathLength = PATH_MAX;

} // namespace

std::string VLEncodeHandoverRequest(const std::vector<std::filesystem::path>& documents) {
    std::string bytes(header);
    for (const auto& document : documents) {
        bytes += document.string();
        bytes += '\0';
    }
    bytes += '\0';
    return bytes;
}

VLHandoverParse VLParseHandoverRequest(std::string_view bytes, std::vector<std::filesystem::path>* documents) {
    if (bytes.size() > VLHandoverRequestMaximumSize)
        return VLHandoverParse::invalid;
    if (bytes.size() < header.size())
        return header.starts_with(bytes) ? VLHandoverParse::incomplete : VLHandoverParse::invalid;
    if (!bytes.starts_with(header))
        return VLHandoverParse::invalid;
    std::vector<std::filesystem::path> paths;
    for (size_t at = header.size();;) {
        const size_t end = bytes.find('\0', at);
        const size_t length = (end == std::string_view::npos ? bytes.size() : end) - at;
        if (length > maximumPathLength || (length > 0 && bytes[at] != '/'))
            return VLHandoverParse::invalid;
        if (end == std::string_view::npos)
            return VLHandoverParse::incomplete;
        if (length == 0) {
            if (end + 1 != bytes.size())
                return VLHandoverParse::invalid;
            if (documents)
                *documents = std::move(paths);
            return VLHandoverParse::complete;
        }
        if (paths.size() == VLHandoverRequestMaximumDocuments)
            return VLHandoverParse::invalid;
        paths.emplace_back(std::string(bytes.substr(at, length)));
        at = end + 1;
    }
}
