#include "VLTextureNames.h"

#include "NSString.h"
#include "PMMovieTexture.h"

#include <algorithm>
#include <filesystem>

namespace {

constexpr const char* SourceNameKey = "VLSourceFileName";
constexpr size_t LongestName = 255;

/// Whether `name` would not show as one line: a control character, or a line or paragraph separator of Unicode
/// (U+0085, U+2028, U+2029 in UTF-8), which a text field breaks at as at a line feed.
bool breaksLines(const std::string& name) {
    if (std::any_of(name.begin(), name.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; }))
        return true;
    for (const char* separator : {"\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9"})
        if (name.find(separator) != std::string::npos)
            return true;
    return false;
}

/// The last part of `path`, taken as one line of at most LongestName bytes (cut before a UTF-8 sequence, never
/// inside one); empty when it has none.
std::string shownName(const std::string& path) {
    std::string name = std::filesystem::path(path).filename().string();
    if (breaksLines(name))
        return {};
    if (name.size() > LongestName) {
        size_t end = LongestName;
        while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
            --end;
        name.resize(end);
    }
    return name;
}

} // namespace

void VLSetTextureSourceName(PMTexture& texture, const std::string& fileName) {
    const std::string name = shownName(fileName);
    texture.setAttachment(name.empty() ? nullptr : NSString::make(name), SourceNameKey);
}

std::string VLTextureDisplayName(const PMTexture& texture) {
    // A movie is named by its file, wherever it was found again.
    if (const auto* movie = dynamic_cast<const PMMovieTexture*>(&texture))
        if (std::string name = shownName(movie->absoluteMoviePath()); !name.empty())
            return name;
    if (auto kept = std::dynamic_pointer_cast<NSString>(texture.attachmentForKey(SourceNameKey)))
        if (std::string name = shownName(kept->value()); !name.empty())
            return name;
    return shownName(texture.filename());
}
