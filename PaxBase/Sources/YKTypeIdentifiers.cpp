// Our own table of file-type identifiers: the types this program opens, writes or recognises, with their
// parents, file-name extensions and MIME types. The first extension and MIME type of an entry are preferred.
#include "NSString+PaxBase.h"

#include <algorithm>
#include <cctype>

namespace {
// One row of the table. The views do not own their text; they point at string literals, which live
// as long as the program, so a row must not be filled from temporary strings.
struct TypeEntry {
    std::string_view identifier;
    std::vector<std::string_view> parents;
    std::vector<std::string_view> extensions;
    std::vector<std::string_view> mimeTypes;
};

// Lookups scan from the top and take the first match, so if two rows ever share an extension or
// MIME type, the earlier one wins. Extensions and MIME types must be written in lower case,
// because only the caller's text is lowered before comparing. Parents are found by identifier, so
// a parent may stand below its child, as public.composite-content does below com.adobe.pdf, but it
// needs a row of its own for the climb to go on past it.
const std::vector<TypeEntry> kTypes = {
    {"public.item", {}, {}, {}},
    {"public.content", {}, {}, {}},
    {"public.data", {"public.item"}, {}, {"application/octet-stream"}},
    {"public.directory", {"public.item"}, {}, {}},
    {"public.folder", {"public.directory"}, {}, {}},
    {"com.apple.package", {"public.directory"}, {}, {}},
    {"public.text", {"public.data", "public.content"}, {}, {}},
    {"public.plain-text", {"public.text"}, {"txt", "text"}, {"text/plain"}},
    {"public.utf8-plain-text", {"public.plain-text"}, {}, {}},
    {"public.xml", {"public.text"}, {"xml"}, {"application/xml", "text/xml"}},
    {"public.html", {"public.text"}, {"html", "htm"}, {"text/html"}},
    {"public.comma-separated-values-text", {"public.text"}, {"csv"}, {"text/csv"}},
    {"com.apple.property-list", {"public.data"}, {"plist"}, {}},
    {"public.vcard", {"public.text"}, {"vcf", "vcard"}, {"text/vcard", "text/x-vcard"}},
    {"public.archive", {"public.data"}, {}, {}},
    {"public.zip-archive", {"public.archive"}, {"zip"}, {"application/zip"}},
    {"org.gnu.gnu-zip-archive", {"public.archive"}, {"gz", "gzip"}, {"application/gzip", "application/x-gzip"}},
    {"com.adobe.pdf", {"public.data", "public.composite-content"}, {"pdf"}, {"application/pdf"}},
    {"public.composite-content", {"public.content"}, {}, {}},
    {"public.image", {"public.data", "public.content"}, {}, {}},
    {"public.jpeg", {"public.image"}, {"jpeg", "jpg", "jpe"}, {"image/jpeg"}},
    {"public.png", {"public.image"}, {"png"}, {"image/png"}},
    {"public.tiff", {"public.image"}, {"tiff", "tif"}, {"image/tiff"}},
    {"com.compuserve.gif", {"public.image"}, {"gif"}, {"image/gif"}},
    {"com.microsoft.bmp", {"public.image"}, {"bmp"}, {"image/bmp"}},
    {"org.webmproject.webp", {"public.image"}, {"webp"}, {"image/webp"}},
    {"public.heif", {"public.image"}, {"heif", "hif"}, {"image/heif"}},
    {"public.heic", {"public.image"}, {"heic"}, {"image/heic"}},
    {"public.jpeg-2000", {"public.image"}, {"jp2"}, {"image/jp2"}},
    {"com.ilm.openexr-image", {"public.image"}, {"exr"}, {"image/x-exr"}},
    {"public.radiance", {"public.image"}, {"hdr", "pic"}, {"image/vnd.radiance"}},
    {"com.adobe.photoshop-image", {"public.image"}, {"psd"}, {"image/vnd.adobe.photoshop"}},
    {"com.truevision.tga-image", {"public.image"}, {"tga"}, {"image/x-tga"}},
    {"com.microsoft.ico", {"public.image"}, {"ico"}, {"image/vnd.microsoft.icon"}},
    {"public.svg-image", {"public.image"}, {"svg"}, {"image/svg+xml"}},
    {"public.audiovisual-content", {"public.data", "public.content"}, {}, {}},
    {"public.movie", {"public.audiovisual-content"}, {}, {}},
    {"public.video", {"public.movie"}, {}, {}},
    {"public.audio", {"public.audiovisual-content"}, {}, {}},
    {"com.apple.quicktime-movie", {"public.movie"}, {"mov", "qt"}, {"video/quicktime"}},
    {"public.mpeg-4", {"public.movie"}, {"mp4", "mpeg4"}, {"video/mp4"}},
    {"com.apple.m4v-video", {"public.movie"}, {"m4v"}, {"video/x-m4v"}},
    {"public.mpeg", {"public.movie"}, {"mpeg", "mpg", "mpe", "m75", "m15"}, {"video/mpeg"}},
    {"public.mpeg-2-video", {"public.movie"}, {"m2v"}, {}},
    {"public.mpeg-2-transport-stream", {"public.movie"}, {"ts", "mts", "m2ts"}, {"video/mp2t"}},
    {"public.3gpp", {"public.movie"}, {"3gp", "3gpp"}, {"video/3gpp"}},
    {"public.3gpp2", {"public.movie"}, {"3g2", "3gp2"}, {"video/3gpp2"}},
    {"public.avi", {"public.movie"}, {"avi", "vfw"}, {"video/avi", "video/x-msvideo"}},
    {"public.dv-movie", {"public.movie"}, {"dv", "dif"}, {"video/x-dv"}},
    {"org.matroska.mkv", {"public.movie"}, {"mkv"}, {"video/x-matroska"}},
    {"org.webmproject.webm", {"public.movie"}, {"webm"}, {"video/webm"}},
    {"com.adobe.flash.video", {"public.movie"}, {"flv"}, {"video/x-flv"}},
    {"com.microsoft.windows-media-wmv", {"public.movie"}, {"wmv"}, {"video/x-ms-wmv"}},
    {"public.mp3", {"public.audio"}, {"mp3"}, {"audio/mpeg"}},
    {"public.mpeg-4-audio", {"public.audio"}, {"m4a"}, {"audio/mp4"}},
    {"com.microsoft.waveform-audio", {"public.audio"}, {"wav", "wave"}, {"audio/wav", "audio/x-wav"}},
    {"public.aiff-audio", {"public.audio"}, {"aiff", "aif"}, {"audio/aiff"}},
};

// Works byte by byte, which suits the ASCII names in the table: "JPG" becomes "jpg". The lambda
// takes unsigned char because std::tolower is undefined for negative values, which a plain char
// above 0x7F can be.
std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// Compares exactly, including case, unlike the extension and MIME lookups. The pointer refers into
// the constant table, so callers may keep it without owning it; null means the identifier has no
// row.
const TypeEntry* entryFor(std::string_view identifier) {
    for (const TypeEntry& entry : kTypes)
        if (entry.identifier == identifier)
            return &entry;
    return nullptr;
}

// The table has no cycles; the depth bound only keeps a future editing slip from hanging the program.
bool conforms(std::string_view identifier, std::string_view other, int depth) {
    // Tested before the lookup, so an identifier without a row still conforms to itself.
    if (identifier == other)
        return true;
    // An unknown identifier has no known parents, so the climb ends there. The longest chain in
    // the table takes four steps, from public.utf8-plain-text through plain-text, text and data to
    // public.item, well within the bound of 16.
    const TypeEntry* entry = entryFor(identifier);
    if (!entry || depth > 16)
        return false;
    // Goes depth first through the parents and stops at the first success. For public.png against
    // public.content it climbs to public.image, tries public.data and public.item without a match,
    // then succeeds with public.content, the second parent of public.image. A row without parents
    // gives false, since any_of over an empty list is false.
    return std::any_of(entry->parents.begin(), entry->parents.end(),
                       [&](std::string_view parent) { return conforms(parent, other, depth + 1); });
}
} // namespace

// The relation runs one way, from the special to the general: public.png conforms to public.image,
// but not the reverse.
bool yk_conformsToUTI(std::string_view uti, std::string_view other) { return conforms(uti, other, 0); }

// One match is enough; an empty list gives false.
bool yk_conformsToUTIInArray(std::string_view uti, const std::vector<std::string>& others) {
    return std::any_of(others.begin(), others.end(), [&](const std::string& o) { return yk_conformsToUTI(uti, o); });
}

// The extension is expected without its dot: "JPG" gives public.jpeg, while ".jpg" matches
// nothing. An empty extension finds nothing either, because no row lists one.
std::optional<std::string> yk_preferredUTIForExtension(std::string_view extension) {
    const std::string wanted = lowered(extension);
    for (const TypeEntry& entry : kTypes)
        for (std::string_view e : entry.extensions)
            if (e == wanted)
                return std::string(entry.identifier);
    return std::nullopt;
}

// The whole string has to match, so a type with parameters, such as "text/html; charset=utf-8",
// finds nothing. Secondary names count too: "text/xml" gives public.xml.
std::optional<std::string> yk_preferredUTIForMIME(std::string_view mime) {
    const std::string wanted = lowered(mime);
    for (const TypeEntry& entry : kTypes)
        for (std::string_view m : entry.mimeTypes)
            if (m == wanted)
                return std::string(entry.identifier);
    return std::nullopt;
}

std::optional<std::string> yk_preferredExtensionForUTI(std::string_view uti) {
    const TypeEntry* entry = entryFor(uti);
    // Empty both for an unknown identifier and for an abstract type such as public.image. Parents
    // are not consulted: public.utf8-plain-text gives nothing although public.plain-text has
    // "txt".
    if (!entry || entry->extensions.empty())
        return std::nullopt;
    return std::string(entry->extensions.front());
}

std::optional<std::string> yk_preferredMIMEForUTI(std::string_view uti) {
    const TypeEntry* entry = entryFor(uti);
    // A row can have extensions and still no MIME type, as com.apple.property-list does, so this
    // is checked separately; calling front() on an empty vector would be undefined.
    if (!entry || entry->mimeTypes.empty())
        return std::nullopt;
    return std::string(entry->mimeTypes.front());
}
