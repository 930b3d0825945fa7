#include "YKRollingFileSink.h"

#include "YKFileReplacement.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

namespace fs = std::filesystem;
using TimePoint = std::chrono::system_clock::time_point;

namespace {
constexpr const char* extension = ".log";

std::string stamp(TimePoint time) {
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(millis / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    return fmt::format("{:04}-{:02}-{:02}--{:02}-{:02}-{:02}-{:03}", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                       utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(millis % 1000));
}

// The creation time written into a log file's name, or nullopt for files that are not ours.
std::optional<TimePoint> creationTime(const std::string& fileName, const std::string& baseName) {
    const std::string prefix = baseName + " ";
    const std::string suffix = extension;
    if (fileName.size() != prefix.size() + 24 + suffix.size() || fileName.compare(0, prefix.size(), prefix) != 0 ||
        fileName.compare(fileName.size() - suffix.size(), suffix.size(), suffix) != 0)
        return std::nullopt;
    std::tm utc{};
    int millis = 0, consumed = 0;
    const std::string middle = fileName.substr(prefix.size(), 24);
    if (std::sscanf(middle.c_str(), "%4d-%2d-%2d--%2d-%2d-%2d-%3d%n", &utc.tm_year, &utc.tm_mon, &utc.tm_mday,
                    &utc.tm_hour, &utc.tm_min, &utc.tm_sec, &millis, &consumed) != 7 ||
        consumed != 24)
        return std::nullopt;
    utc.tm_year -= 1900;
    utc.tm_mon -= 1;
    const std::time_t seconds = timegm(&utc);
    return std::chrono::system_clock::from_time_t(seconds) + std::chrono::milliseconds(millis);
}

// Opens a log file for appending: every write lands at the end of the file as it stands then, whoever else
// appends to it. `create` makes a new file and refuses one that exists.
int openForAppending(const fs::path& path, bool create) {
    const int flags = O_WRONLY | O_APPEND | O_CLOEXEC | (create ? O_CREAT | O_EXCL : 0);
    int fd;
    do
        fd = ::open(path.c_str(), flags, 0644);
    while (fd < 0 && errno == EINTR);
    return fd;
}

} // namespace

YKRollingFileSink::YKRollingFileSink(fs::path folder, std::string baseName, YKRollingFileLimits limits, Clock clock)
    : folder_(std::move(folder)), baseName_(std::move(baseName)), limits_(limits), clock_(std::move(clock)) {
    limits_.maximumNumberOfFiles = std::max<std::size_t>(limits_.maximumNumberOfFiles, 1);
}

YKRollingFileSink::~YKRollingFileSink() {
    closeFile();
}

void YKRollingFileSink::closeFile() {
    if (file_ >= 0)
        ::close(file_);
    file_ = -1;
}

fs::path YKRollingFileSink::currentFile() {
    std::lock_guard lock(mutex_);
    return path_;
}

std::vector<fs::path> YKRollingFileSink::logFiles() const {
    std::vector<std::pair<TimePoint, fs::path>> found;
    std::error_code error;
    for (fs::directory_iterator entry(folder_, error), end; !error && entry != end; entry.increment(error)) {
        if (auto time = creationTime(entry->path().filename().string(), baseName_))
            found.emplace_back(*time, entry->path());
    }
    std::sort(found.begin(), found.end());
    std::vector<fs::path> paths;
    for (auto& [time, path] : found)
        paths.push_back(std::move(path));
    return paths;
}

void YKRollingFileSink::sink_it_(const spdlog::details::log_msg& message) {
    spdlog::memory_buf_t formatted;
    formatter_->format(message, formatted);
    const std::uint64_t length = formatted.size();
    // The file is locked from the look at its size to the end of the line, so that another writer cannot fill
    // it in between. A file another writer pruned, or one full or old, is left for the newest (or a new) one.
    // When other writers keep filling the files this one turns to, the last turn starts a file of its own.
    constexpr int lastTurn = 3;
    bool locked = false;
    for (int turn = 0; turn <= lastTurn && !locked; ++turn) {
        if (file_ < 0) {
            if (turn == lastTurn)
                roll();
            else
                openCurrentOrNewest(length);
        }
        if (file_ < 0)
            return;
        locked = ::flock(file_, LOCK_EX) == 0;
        struct stat status {};
        if (::fstat(file_, &status) != 0 || status.st_nlink == 0) {
            closeFile(); // closing drops the lock
            locked = false;
            continue;
        }
        const auto size = static_cast<std::uint64_t>(status.st_size);
        const bool full = size > 0 && size + length > limits_.maximumFileSize;
        const bool old = clock_() - created_ >= limits_.rollingFrequency;
        if ((full || old) && turn < lastTurn) {
            closeFile();
            locked = false;
        } else if (!locked) {
            break; // a file system without locks: write all the same
        }
    }
    if (file_ < 0)
        return;
    // One write of the whole line where the system allows it, so that no other writer's line can come in between.
    const bool written = YKWriteAll(file_, {formatted.data(), formatted.size()});
    const int error = errno;
    if (locked)
        ::flock(file_, LOCK_UN);
    if (!written)
        reportFailure("cannot write " + path_.string() + ": " + std::strerror(error));
}

void YKRollingFileSink::flush_() {
    // Every line went to the system in its own write: nothing is held here.
}

void YKRollingFileSink::openCurrentOrNewest(std::size_t nextWrite) {
    std::error_code error;
    fs::create_directories(folder_, error);
    const auto files = logFiles();
    if (!files.empty()) {
        const fs::path& newest = files.back();
        const auto created = creationTime(newest.filename().string(), baseName_);
        const std::uint64_t size = fs::file_size(newest, error);
        // Another writer names its new file a few milliseconds ahead when files roll close together; a name far
        // ahead means a clock that went back, and that file is left alone.
        const auto age = clock_() - *created;
        if (!error && size + nextWrite <= limits_.maximumFileSize && age > -std::chrono::seconds(60) &&
            age < limits_.rollingFrequency) {
            if ((file_ = openForAppending(newest, false)) >= 0) {
                path_ = newest;
                created_ = *created;
                return;
            }
        }
    }
    roll();
}

void YKRollingFileSink::roll() {
    closeFile();
    // Names carry the creation time to the millisecond and must sort in order of creation, so the oldest
    // file is the one pruned: a new file is always named later than the newest one, even when files roll
    // within one millisecond or the clock went back.
    created_ = std::chrono::time_point_cast<std::chrono::milliseconds>(clock_());
    if (const auto files = logFiles(); !files.empty()) {
        if (auto newest = creationTime(files.back().filename().string(), baseName_))
            created_ = std::max(created_, *newest + std::chrono::milliseconds(1));
    }
    // Another writer may create the same name at the same moment: the file is made only when it does not exist,
    // so nobody's lines are truncated away, and the next millisecond is tried.
    fs::path candidate = folder_ / (baseName_ + " " + stamp(created_) + extension);
    for (int attempt = 0; (file_ = openForAppending(candidate, true)) < 0 && errno == EEXIST && attempt < 1000;
         ++attempt) {
        created_ += std::chrono::milliseconds(1);
        candidate = folder_ / (baseName_ + " " + stamp(created_) + extension);
    }
    if (file_ < 0) {
        reportFailure("cannot create " + candidate.string() + ": " + std::strerror(errno));
        return;
    }
    path_ = candidate;
    prune();
}

void YKRollingFileSink::prune() {
    auto files = logFiles();
    std::error_code error;
    while (files.size() > limits_.maximumNumberOfFiles) {
        if (files.front() != path_)
            fs::remove(files.front(), error);
        files.erase(files.begin());
    }
}

void YKRollingFileSink::reportFailure(const std::string& what) {
    if (failureReported_)
        return;
    failureReported_ = true;
    std::fprintf(stderr, "YKDebug: %s\n", what.c_str());
}
