#pragma once
// A folder in which nothing may be created, renamed or removed while the guard lives, whoever runs the test: an
// ordinary user loses the write permission; the superuser, whom permissions do not stop, gets the folder marked
// immutable. `holds()` says whether it worked (a file system without that mark cannot), so a test can skip.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

class UnwritableFolder {
public:
    explicit UnwritableFolder(std::filesystem::path folder) : folder_(std::move(folder)) {
        if (::geteuid() == 0)
            immutable_ = setImmutable(true);
        else
            modeChanged_ = ::chmod(folder_.c_str(), 0555) == 0;
        const std::filesystem::path probe = folder_ / ".velora-write-probe";
        holds_ = ::mkdir(probe.c_str(), 0700) != 0;
        if (!holds_)
            ::rmdir(probe.c_str());
    }
    ~UnwritableFolder() {
        if (immutable_)
            setImmutable(false);
        if (modeChanged_)
            ::chmod(folder_.c_str(), 0755);
    }
    UnwritableFolder(const UnwritableFolder&) = delete;
    UnwritableFolder& operator=(const UnwritableFolder&) = delete;

    bool holds() const { return holds_; }

private:
    bool setImmutable(bool on) {
        const int descriptor = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (descriptor < 0)
            return false;
        int flags = 0;
        bool done = ::ioctl(descriptor, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ::ioctl(descriptor, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(descriptor);
        return done;
    }

    std::filesystem::path folder_;
    bool immutable_ = false;
    bool modeChanged_ = false;
    bool holds_ = false;
};
