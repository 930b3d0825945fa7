#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Text helpers of the base library. Texts are UTF-8; lengths and positions count characters (code points),
// so a multi-byte character is never cut in half.

// --- Standard folders (absent when the user's environment names none) ---

/// The user's documents folder (XDG "DOCUMENTS", else ~/Documents).
std::optional<std::filesystem::path> yk_documentsFolderPath();
/// The user's cache folder ($XDG_CACHE_HOME, else ~/.cache).
std::optional<std::filesystem::path> yk_cachesFolderPath();
/// The user's per-application data folder ($XDG_DATA_HOME, else ~/.local/share); it plays the part of
/// both the library and the application-support folder.
std::optional<std::filesystem::path> yk_libraryFolderPath();
std::optional<std::filesystem::path> yk_applicationSupportFolderPath();
/// The user's movie, picture and desktop folders as `xdg-user-dir` reports them (~/Videos, ~/Pictures,
/// ~/Desktop when the user-dirs file names none). The folder need not exist.
std::optional<std::filesystem::path> yk_pathToMoviesFolder();
std::optional<std::filesystem::path> yk_pathToPicturesFolder();
std::optional<std::filesystem::path> yk_pathToDesktopFolder();

// --- Temporary files ---

/// "/var/tmp/": survives a reboot, unlike the process's temporary directory.
std::string yk_temporaryDir();
/// Creates a new empty file "/var/tmp/<prefix><7 unique characters>.<extension>" and returns its path.
/// Absent, with no file made, when prefix length + extension length + 9 >= 250 or the file cannot be made.
std::optional<std::filesystem::path> yk_temporaryPathWithPrefix(std::string_view prefix, std::string_view extension);

// --- Paths and file names ---

/// The relative path that leads from the folder `base` to `path`. The last component of `path` is never
/// taken as shared, so a path relative to itself is "../<name>". A relative `base` cannot lead to an
/// absolute `path`: that path is returned as it is.
std::string yk_relativePathFrom(std::string_view path, std::string_view base);
inline std::string relativePathFrom(std::string_view path, std::string_view base) {
    return yk_relativePathFrom(path, base);
}
/// Replaces each of / \ ? % * | " < > by `replacement`.
std::string yk_sanitizedFileNameWithReplacementString(std::string_view name, std::string_view replacement);

// --- Plain text ---

bool yk_containsString(std::string_view text, std::string_view part);
std::string yk_stringByRemovingPrefix(std::string_view text, std::string_view prefix);
std::string yk_stringByRemovingSuffix(std::string_view text, std::string_view suffix);
/// Splits at white space and line breaks, drops empty pieces, joins with single spaces.
std::string yk_stringByRemovingWhiteSpaceAndNewLines(std::string_view text);
/// Strips leading and trailing white space (spaces, tabs and the Unicode space separators; not line breaks).
std::string yk_trimWhiteSpace(std::string_view text);
/// The characters in reverse order.
std::string yk_reversedString(std::string_view text);

/// Pads to `length` characters. Alignment 0 appends the padding, 1 centres the text (the smaller half
/// before), 2 puts the padding first; the padding is spaces ending in `character` on each padded side.
/// A text already `length` long or longer, or an unknown alignment, is returned unchanged.
std::string yk_stringByPaddingToLength(std::string_view text, std::size_t length, char32_t character, int alignment);
std::string yk_stringByPostPaddingToLength(std::string_view text, std::size_t length);
std::string yk_stringByCenteredPaddingToLength(std::string_view text, std::size_t length);
std::string yk_stringByPrePaddingToLength(std::string_view text, std::size_t length);
/// `length` spaces, at least one.
std::string yk_spacerOfLength(std::size_t length);

/// Shortens to at most `length` characters ending in "…"; with `wholeWords` whole space-separated words
/// are dropped from the end first.
std::string yk_stringByTruncatingEndToLength(std::string_view text, std::size_t length, bool wholeWords);
/// Shortens to at most `length` characters with "…" inside; with `wholeWords` words are dropped from
/// two thirds of the way along first.
std::string yk_stringByTruncatingMiddleToLength(std::string_view text, std::size_t length, bool wholeWords);

/// Percent-escapes for a URL query value: everything but letters, digits and -._~!$'()*,;:@/ is escaped,
/// "?=&+" included.
std::string yk_urlEncodedValue(std::string_view text);
/// A new random UUID, 36 characters, upper-case hexadecimal with dashes.
std::string yk_stringWithNewUUID();
/// MD5 of the text's UTF-8 bytes, in hexadecimal (32 characters) or base-32 (26 characters).
std::string yk_hexMD5(std::string_view text);
std::string yk_base32MD5(std::string_view text);
/// The four bytes of a four-character code, most significant first, read as Mac OS Roman ('TEXT' -> "TEXT").
std::string yk_stringWithOSType(std::uint32_t code);

// --- File types, from our own table of type identifiers ("public.jpeg", "public.movie"...) ---

/// Whether `uti` is `other` or one of its descendants. An identifier not in the table conforms only to itself.
bool yk_conformsToUTI(std::string_view uti, std::string_view other);
bool yk_conformsToUTIInArray(std::string_view uti, const std::vector<std::string>& others);
/// The identifier for a file-name extension (case-insensitive) or a MIME type; absent when unknown.
std::optional<std::string> yk_preferredUTIForExtension(std::string_view extension);
std::optional<std::string> yk_preferredUTIForMIME(std::string_view mime);
/// The usual extension or MIME type of an identifier; absent when it has none.
std::optional<std::string> yk_preferredExtensionForUTI(std::string_view uti);
std::optional<std::string> yk_preferredMIMEForUTI(std::string_view uti);
