/*
 * Reads the video memory size from sysfs and the kernel version from uname(), both Linux
 * interfaces.
 */
#include "YKGestalt.h"

#include "NSNumber.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/utsname.h>

std::int64_t YKGestalt::vramSizeMB() {
    std::int64_t largest = 0;
    std::error_code error;
    // With the error code, a missing directory gives an end iterator instead of an exception, and
    // the result is 0.
    for (const auto& card : std::filesystem::directory_iterator("/sys/class/drm", error)) {
        std::ifstream file(card.path() / "device" / "mem_info_vram_total");
        std::int64_t bytes = 0;
        // Entries without the file fail to open, so the read fails and they are skipped.
        if (file >> bytes && bytes > largest)
            largest = bytes;
    }
    return largest / 1'048'576;
}

std::shared_ptr<NSDictionary> YKGestalt::systemVersion() {
    int major = 0, minor = 0, bugfix = 0;
    utsname name{};
    if (uname(&name) == 0)
        std::sscanf(name.release, "%d.%d.%d", &major, &minor, &bugfix);
    auto version = NSDictionary::make();
    version->setObject(NSNumber::numberWithInt(major), "majorVersion");
    version->setObject(NSNumber::numberWithInt(minor), "minorVersion");
    version->setObject(NSNumber::numberWithInt(bugfix), "bugfixVersion");
    return version;
}
