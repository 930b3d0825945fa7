// The system's chmod, fchmod and fchmodat, with a folder whose files refuse them. Defined in the test program, they
// take the place of the C library's for the program and for the libraries it loads (the C++ library's
// std::filesystem::copy_file among them), as a preloaded library's would.
#include "RefusedFileModes.h"

#include <cerrno>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct Refusal {
    std::string folder; // empty: nothing is refused
    int systemError = 0;
    int count = 0;
};

Refusal& refusal() {
    static Refusal state;
    return state;
}

/// The path of an open descriptor; empty when the system does not tell.
std::string pathOf(int descriptor) {
    std::error_code error;
    const fs::path path = fs::read_symlink("/proc/self/fd/" + std::to_string(descriptor), error);
    return error ? std::string() : path.string();
}

bool refuses(const std::string& path) {
    Refusal& state = refusal();
    if (state.folder.empty() || path.empty())
        return false;
    std::error_code error;
    const std::string absolute = fs::absolute(path, error).lexically_normal().string();
    if (absolute != state.folder && absolute.rfind(state.folder + "/", 0) != 0)
        return false;
    ++state.count;
    errno = state.systemError;
    return true;
}

template <class Function> Function* systemFunction(const char* name) {
    return reinterpret_cast<Function*>(::dlsym(RTLD_NEXT, name));
}

} // namespace

RefusedFileModes::RefusedFileModes(const fs::path& folder, int systemError) {
    refusal() = {fs::absolute(folder).lexically_normal().string(), systemError, 0};
}

RefusedFileModes::~RefusedFileModes() {
    refusal() = {};
}

int RefusedFileModes::refusals() const {
    return refusal().count;
}

extern "C" int chmod(const char* path, mode_t mode) noexcept {
    if (refuses(path))
        return -1;
    static auto* const system = systemFunction<int(const char*, mode_t)>("chmod");
    return system(path, mode);
}

extern "C" int fchmod(int descriptor, mode_t mode) noexcept {
    if (refuses(pathOf(descriptor)))
        return -1;
    static auto* const system = systemFunction<int(int, mode_t)>("fchmod");
    return system(descriptor, mode);
}

extern "C" int fchmodat(int folder, const char* path, mode_t mode, int flags) noexcept {
    std::string full = path;
    if (!full.empty() && full.front() != '/' && folder != AT_FDCWD)
        full = pathOf(folder) + "/" + full;
    if (refuses(full))
        return -1;
    static auto* const system = systemFunction<int(int, const char*, mode_t, int)>("fchmodat");
    return system(folder, path, mode, flags);
}
