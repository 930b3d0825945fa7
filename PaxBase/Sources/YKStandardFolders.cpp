/*
 * Finds the user's folders from environment variables, the password database and the
 * user-dirs.dirs file. YKHomeDirectory is the base for the others: YKXDGBaseDirectory falls back
 * to it, and parseUserDirValue expands "$HOME" with it. YKXDGUserDirectory uses all three and
 * returns the first source that gives a path.
 */
#include "YKStandardFolders.h"

#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <string>
#include <unistd.h>

std::optional<std::filesystem::path> YKHomeDirectory() {
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home);
    // The path copies the string, as getpwuid's result may be overwritten by a later call.
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir && *entry->pw_dir)
        return std::filesystem::path(entry->pw_dir);
    return std::nullopt;
}

std::optional<std::filesystem::path> YKXDGBaseDirectory(const char* variable, std::string_view fallback) {
    // The XDG rules ignore relative values.
    if (const char* value = std::getenv(variable); value && value[0] == '/')
        return std::filesystem::path(value);
    const auto home = YKHomeDirectory();
    if (!home)
        return std::nullopt;
    return *home / fallback;
}

namespace {
// The value of one `XDG_<kind>_DIR="..."` line: "$HOME" at the start is the home folder, backslash escapes
// one character; anything but "$HOME..." or an absolute path is not a valid entry.
std::optional<std::filesystem::path> parseUserDirValue(std::string_view value) {
    if (value.size() < 2 || value.front() != '"')
        return std::nullopt;
    std::string text;
    bool closed = false;
    for (std::size_t i = 1; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            text.push_back(value[++i]);
        } else if (value[i] == '"') {
            closed = true;
            break;
        } else {
            text.push_back(value[i]);
        }
    }
    // A value without its closing quote is rejected; text after that quote is ignored.
    if (!closed)
        return std::nullopt;
    // The check at index 5 keeps a longer name such as "$HOMEX" from matching.
    if (text.starts_with("$HOME") && (text.size() == 5 || text[5] == '/')) {
        const auto home = YKHomeDirectory();
        if (!home)
            return std::nullopt;
        const std::string rest = text.substr(5);
        // "$HOME/Pictures" leaves "/Pictures"; its slash is dropped because joining an absolute
        // path would replace the home folder. "$HOME" and "$HOME/" both give the home folder
        // itself.
        return rest.size() <= 1 ? *home : *home / rest.substr(1);
    }
    if (text.starts_with('/'))
        return std::filesystem::path(text);
    return std::nullopt;
}
} // namespace

std::optional<std::filesystem::path> YKXDGUserDirectory(std::string_view kind, std::string_view fallback) {
    const std::string key = "XDG_" + std::string(kind) + "_DIR";
    if (const auto config = YKXDGBaseDirectory("XDG_CONFIG_HOME", ".config")) {
        std::ifstream file(*config / "user-dirs.dirs");
        std::string line;
        std::optional<std::filesystem::path> found;
        // A file that cannot be opened ends the loop at once, leaving the environment variable and
        // the fallback to be tried.
        while (std::getline(file, line)) {
            const std::size_t start = line.find_first_not_of(" \t");
            if (start == std::string::npos || line[start] == '#')
                continue;
            std::string_view entry = std::string_view(line).substr(start);
            // The "=" must follow the key directly, so a longer name that begins with the key does
            // not match. The size test keeps the index in range.
            if (!entry.starts_with(key) || entry.size() <= key.size() || entry[key.size()] != '=')
                continue;
            if (auto path = parseUserDirValue(entry.substr(key.size() + 1)))
                found = path; // like the shell that sources the file, the last assignment wins
        }
        if (found)
            return found;
    }
    if (const char* value = std::getenv(key.c_str()); value && value[0] == '/')
        return std::filesystem::path(value);
    const auto home = YKHomeDirectory();
    if (!home)
        return std::nullopt;
    return *home / fallback;
}
