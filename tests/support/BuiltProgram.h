#pragma once
#include <filesystem>

/// The program `name` (velora, velora-render) as this build made it: beside the folder of the test executables.
inline std::filesystem::path BuiltProgram(const char* name) {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / name;
}
