#pragma once
#include <filesystem>
#include <optional>
#include <string_view>

// Where the user's folders are on a freedesktop system: the XDG base directories and the XDG user
// directories ("user-dirs.dirs"), read the way the `xdg-user-dir` tool reads them.

/// $HOME, else the home folder of the password database; absent when neither is known.
std::optional<std::filesystem::path> YKHomeDirectory();
/// An XDG base directory: the variable's value when it is an absolute path, else `fallback` under home
/// (for example YKXDGBaseDirectory("XDG_DATA_HOME", ".local/share")).
std::optional<std::filesystem::path> YKXDGBaseDirectory(const char* variable, std::string_view fallback);
/// The XDG user directory of a kind ("DESKTOP", "DOCUMENTS", "PICTURES", "VIDEOS"...): the entry
/// XDG_<kind>_DIR of $XDG_CONFIG_HOME/user-dirs.dirs ("$HOME/..." or an absolute path), else the
/// environment variable of that name, else `fallback` under home.
std::optional<std::filesystem::path> YKXDGUserDirectory(std::string_view kind, std::string_view fallback);
