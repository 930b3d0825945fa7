#pragma once
#include <spdlog/sinks/base_sink.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

/// Limits of the rolling log files.
struct YKRollingFileLimits {
    std::uint64_t maximumFileSize = 1048576;       ///< bytes; a file is rolled before it would grow past this
    std::size_t maximumNumberOfFiles = 3;          ///< files kept in all, the current one included
    std::chrono::seconds rollingFrequency{604800}; ///< a file older than this is rolled (7 days)
};

/// Writes log lines to files "<base name> <UTC creation time>.log" in one folder, starting a new file when the
/// current one would exceed the size limit or has grown too old, and deleting the oldest files beyond the
/// count limit. At start the newest file is continued when it is within both limits. Write errors are
/// reported once on standard error and otherwise ignored: logging must never stop the program.
///
/// Several programs may log into the same folder at once (the window and the command-line renderer): every file
/// is opened for appending and each line goes out in one write, so lines of different writers follow each other
/// whole. The size limit counts what every writer put into the file, a writer that has to roll continues a
/// newer file another writer already started, and one whose file another writer pruned moves on to the newest.
class YKRollingFileSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    YKRollingFileSink(
        std::filesystem::path folder, std::string baseName, YKRollingFileLimits limits = {},
        Clock clock = [] { return std::chrono::system_clock::now(); });
    ~YKRollingFileSink() override;

    /// The file being written, empty before the first line.
    std::filesystem::path currentFile();
    /// The log files of the folder, oldest first.
    std::vector<std::filesystem::path> logFiles() const;

protected:
    void sink_it_(const spdlog::details::log_msg& message) override;
    void flush_() override;

private:
    void openCurrentOrNewest(std::size_t nextWrite);
    void roll();
    void prune();
    void closeFile();
    void reportFailure(const std::string& what);

    std::filesystem::path folder_;
    std::string baseName_;
    YKRollingFileLimits limits_;
    Clock clock_;
    int file_ = -1; ///< descriptor opened for appending; -1 when none
    std::filesystem::path path_;
    std::chrono::system_clock::time_point created_;
    bool failureReported_ = false;
};
