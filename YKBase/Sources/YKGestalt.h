#pragma once
#include "NSDictionary.h"

#include <cstdint>
#include <memory>

/// What the machine reports about itself.
class YKGestalt {
public:
    /// The largest video memory a graphics card reports through the kernel (amdgpu's "mem_info_vram_total"),
    /// in MiB; 0 when no card reports it, as with most drivers.
    static std::int64_t vramSizeMB();
    /// {"majorVersion", "minorVersion", "bugfixVersion"} of the running kernel ("6.1.0-18-amd64" gives 6, 1, 0);
    /// missing parts are 0.
    static std::shared_ptr<NSDictionary> systemVersion();
};
