#pragma once
#include <cstdio>
#include <memory>
#include <string>

/// Runs a shell command and returns what it printed on standard output (empty when it could not start).
/// Tests use it to have an independent tool read what the program wrote.
inline std::string CommandOutput(const std::string& command) {
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    char buffer[256];
    while (pipe && fgets(buffer, sizeof buffer, pipe.get()))
        out += buffer;
    return out;
}
