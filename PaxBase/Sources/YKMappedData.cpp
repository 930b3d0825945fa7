/*
 * Opens a regular file, maps all of it read-only and hands the mapping to a shared object whose
 * destructor unmaps it.
 */
#include "YKMappedData.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

std::shared_ptr<const YKMappedData> YKMappedData::mapFile(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    const auto size = static_cast<std::size_t>(info.st_size);
    // mmap rejects a length of zero, so an empty file gets a null pointer, which the destructor
    // takes as nothing to unmap.
    if (size == 0) {
        ::close(fd);
        return std::shared_ptr<const YKMappedData>(new YKMappedData(nullptr, 0));
    }
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd); // the mapping keeps the file's pages reachable
    if (mapped == MAP_FAILED)
        return nullptr;
    // The constructor is private, which rules out make_shared.
    return std::shared_ptr<const YKMappedData>(new YKMappedData(static_cast<const std::uint8_t*>(mapped), size));
}

YKMappedData::~YKMappedData() {
    if (bytes_)
        ::munmap(const_cast<std::uint8_t*>(bytes_), size_);
}
