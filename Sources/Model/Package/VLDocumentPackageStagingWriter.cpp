#include "VLDocumentPackageStagingWriter.h"

#include "NSData+PaxBase.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <fstream>
#include <limits>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t digestLength = 12;
/// A boot this much earlier than this one's is another, earlier boot (the boot time read from the system moves a
/// little as the clock is set).
constexpr uint64_t earlierBootMargin = 120;

std::string firstLineOf(const char* path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

std::string shortDigest(const std::string& text) {
    const std::string hex = yk_hexMD5(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    return hex.substr(0, digestLength);
}

std::optional<uint64_t> bootTime() {
    std::ifstream in("/proc/stat");
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("btime ")) {
            uint64_t seconds = 0;
            const char* first = line.data() + 6;
            const auto [end, error] = std::from_chars(first, line.data() + line.size(), seconds);
            if (error == std::errc() && end != first)
                return seconds;
        }
    return std::nullopt;
}

struct ProcessStatus {
    char state = 0;
    uint64_t start = 0;
};

/// The state and start time of process `process` (the third and twenty-second fields of its stat file, read after
/// its name, which may hold spaces and parentheses); nullopt when there is no such process.
std::optional<ProcessStatus> statusOf(int64_t process) {
    std::ifstream in("/proc/" + std::to_string(process) + "/stat");
    std::string line;
    if (!std::getline(in, line))
        return std::nullopt;
    const size_t nameEnd = line.rfind(')');
    if (nameEnd == std::string::npos)
        return std::nullopt;
    std::istringstream fields(line.substr(nameEnd + 1));
    std::vector<std::string> values;
    for (std::string value; fields >> value;)
        values.push_back(value);
    ProcessStatus status;
    if (values.size() < 20 || values[0].size() != 1)
        return std::nullopt;
    status.state = values[0][0];
    const std::string& start = values[19];
    const auto [end, error] = std::from_chars(start.data(), start.data() + start.size(), status.start);
    if (error != std::errc() || end != start.data() + start.size())
        return std::nullopt;
    return status;
}

template <class T> bool parseNumber(const std::string& text, T& value) {
    if (text.empty() || text.size() > 20 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

bool isDigest(const std::string& text) {
    return text.size() == digestLength && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

/// This process as the system tells it now: read from files of /proc and /etc.
std::optional<VLStagingWriter> readThisStagingWriter() {
    std::string machineId = firstLineOf("/etc/machine-id");
    if (machineId.empty())
        machineId = firstLineOf("/var/lib/dbus/machine-id");
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    const std::string bootId = firstLineOf("/proc/sys/kernel/random/boot_id");
    struct stat processNamespace {};
    const auto booted = bootTime();
    const auto self = statusOf(::getpid());
    if (bootId.empty() || ::stat("/proc/self/ns/pid", &processNamespace) != 0 || !booted || !self)
        return std::nullopt;
    VLStagingWriter writer;
    writer.machine = shortDigest(machineId + "\n" + host);
    writer.boot = shortDigest(bootId + "\n" + std::to_string(processNamespace.st_ino));
    writer.bootTime = *booted;
    writer.process = ::getpid();
    writer.processStart = self->start;
    return writer;
}

} // namespace

std::optional<VLStagingWriter> VLThisStagingWriter() {
    // Read once: nothing of it changes while the process runs, and every save and every leftover a cleanup looks
    // at asks for it. A child made by fork is another process, which reads its own.
    static const std::optional<VLStagingWriter> known = readThisStagingWriter();
    if (known && known->process != ::getpid())
        return readThisStagingWriter();
    return known;
}

std::string VLStagingWriterTag(const VLStagingWriter& writer) {
    return writer.machine + "-" + writer.boot + "-" + std::to_string(writer.bootTime) + "-" +
           std::to_string(writer.process) + "-" + std::to_string(writer.processStart);
}

std::optional<VLStagingWriter> VLStagingWriterFromTag(const std::string& tag) {
    std::vector<std::string> parts;
    std::istringstream in(tag);
    for (std::string part; std::getline(in, part, '-');)
        parts.push_back(part);
    VLStagingWriter writer;
    if (parts.size() != 5 || tag.ends_with('-') || !isDigest(parts[0]) || !isDigest(parts[1]) ||
        !parseNumber(parts[2], writer.bootTime) || !parseNumber(parts[3], writer.process) ||
        !parseNumber(parts[4], writer.processStart) || writer.process <= 0 ||
        writer.process > std::numeric_limits<pid_t>::max())
        return std::nullopt;
    writer.machine = parts[0];
    writer.boot = parts[1];
    return writer;
}

VLStagingWriterState VLStagingWriterStateOf(const VLStagingWriter& writer) {
    const auto self = VLThisStagingWriter();
    if (!self || writer.machine != self->machine)
        return VLStagingWriterState::unknown;
    if (writer.boot != self->boot)
        // Another boot of this machine: an earlier one has ended with all its processes. A boot that began about
        // when this one did is this boot seen from another process namespace, whose numbers mean nothing here.
        return writer.bootTime + earlierBootMargin < self->bootTime ? VLStagingWriterState::gone
                                                                    : VLStagingWriterState::unknown;
    // Asked first without /proc, which may hide other users' processes: only "no such process" says it is gone.
    if (::kill(pid_t(writer.process), 0) != 0 && errno == ESRCH)
        return VLStagingWriterState::gone;
    const auto status = statusOf(writer.process);
    if (!status)
        return VLStagingWriterState::running; // there, but hidden from this user: taken as the writer
    // A process that ended but was not yet waited for (a zombie) writes nothing any more; a process of the same
    // number that started at another time is another process.
    if (status->state == 'Z' || status->state == 'X' || status->start != writer.processStart)
        return VLStagingWriterState::gone;
    return VLStagingWriterState::running;
}
