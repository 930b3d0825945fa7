#pragma once
#include <cstdint>
#include <optional>
#include <string>

/// Who writes a save's staging folder, carried in the folder's name, so that a cleanup knows a leftover of a
/// writer that is gone without asking for a lock, which some file systems (NFS without its lock service, some
/// user-space ones) do not give. The process is told by its number and the time it started (numbers are used
/// again); its number means something only in the same boot of the same system and the same process namespace.
struct VLStagingWriter {
    /// A digest of the machine's id and host name: a process of another machine cannot be looked at from here.
    std::string machine;
    /// A digest of the boot's id and the process namespace: numbers of processes are this boot's and namespace's.
    std::string boot;
    /// When the boot began, in seconds since 1970; tells an earlier boot of this machine, all of whose processes
    /// are gone.
    uint64_t bootTime = 0;
    int64_t process = 0;
    /// When the process started, in clock ticks since the boot began.
    uint64_t processStart = 0;
    bool operator==(const VLStagingWriter&) const = default;
};

/// This process as the writer of a staging folder; nullopt where the system does not tell (no /proc). Read from
/// the system once for each process.
std::optional<VLStagingWriter> VLThisStagingWriter();

/// The writer as a part of a folder name: "<machine>-<boot>-<boot time>-<process>-<process start>", twelve
/// hexadecimal digits for each digest and decimal numbers.
std::string VLStagingWriterTag(const VLStagingWriter& writer);
/// The writer a name part made by VLStagingWriterTag stands for; nullopt for any other text.
std::optional<VLStagingWriter> VLStagingWriterFromTag(const std::string& tag);

enum class VLStagingWriterState {
    running, ///< the process is still there: its folder is being written
    gone,    ///< the process ended (or its boot did): nothing writes its folder any more
    unknown, ///< another machine's or another namespace's process, or a system that does not tell
};
/// Whether `writer` still runs, as far as this process can see.
VLStagingWriterState VLStagingWriterStateOf(const VLStagingWriter& writer);
