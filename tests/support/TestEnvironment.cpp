// Start-up of every test executable: the tests never touch the user's own folders and never need a GPU.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>
#include <sys/statvfs.h>
#include <unistd.h>

extern "C" {
// Read by the sanitizer runtimes before main. intercept_tls_get_addr=0: this compiler's runtime takes some
// dynamic thread-local blocks for an old C library's block header and reads a made-up range from them, so the leak
// checker's thread-stopping tracer crashed now and then at exit after every test had passed.
#define VELORA_TEST_ASAN_OPTIONS "detect_leaks=1:detect_stack_use_after_return=0:intercept_tls_get_addr=0"
#define VELORA_TEST_UBSAN_OPTIONS "print_stacktrace=1:halt_on_error=1"
#define VELORA_TEST_LSAN_OPTIONS "suppressions=" VELORA_LSAN_SUPPRESSIONS ":print_suppressions=0"
const char* __asan_default_options() { return VELORA_TEST_ASAN_OPTIONS; }
const char* __ubsan_default_options() { return VELORA_TEST_UBSAN_OPTIONS; }
const char* __lsan_default_options() { return VELORA_TEST_LSAN_OPTIONS; }
}

namespace {
namespace fs = std::filesystem;

// Tests save documents, pictures and movies, and every save flushes what it wrote to the disk, which on a busy
// machine can wait seconds for other processes' writes. In a RAM-backed folder the flushes cost nothing. Only a
// folder with plenty of room is taken (parallel suites write movies and packages at once), so a container's small
// /dev/shm is left alone. An empty path: no such folder, the homes stay in the build tree.
fs::path ramBackedFolder() {
    constexpr unsigned long long requiredBytes = 2ull << 30;
    const fs::path shm = "/dev/shm";
    struct statvfs space {};
    if (::statvfs(shm.c_str(), &space) != 0 || ::access(shm.c_str(), W_OK | X_OK) != 0 ||
        static_cast<unsigned long long>(space.f_bavail) * space.f_frsize < requiredBytes)
        return {};
    const fs::path folder = shm / ("velora-tests-" + std::to_string(::getuid()));
    std::error_code error;
    fs::create_directories(folder, error);
    return error ? fs::path() : folder;
}

// Each test process gets a home of its own. CTest runs the suites as parallel processes, and a shared settings
// file let one process's settings reach another: each process writes back every setting it loaded, so a switch
// another test had on for a moment came back for good (forced software rendering, for one).
struct TestEnvironment {
    TestEnvironment() {
        const fs::path ram = ramBackedFolder();
        homes = ram.empty() ? fs::path(VELORA_TEST_HOME) : ram;
        removeHomesOfEndedProcesses();
        home = homes / std::to_string(owner);
        fs::remove_all(home);
        fs::create_directories(home);
        // The temporary folder too, unless the caller chose one: inside the home, so that what a test leaves
        // there goes with the home.
        if (!ram.empty() && !std::getenv("TMPDIR")) {
            fs::create_directories(home / "tmp");
            setenv("TMPDIR", (home / "tmp").c_str(), 1);
        }
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
        // The runtime folder too: the program meets its other starts there (one running program per user), and a
        // test's program must never hand its documents to another test's, nor to the user's own.
        fs::create_directories(home / "runtime");
        fs::permissions(home / "runtime", fs::perms::owner_all, fs::perm_options::replace);
        setenv("XDG_RUNTIME_DIR", (home / "runtime").c_str(), 1);
        setenv("VELORA_TEST_DATA", VELORA_TEST_DATA, 0);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        setenv("QT_QPA_PLATFORM", "xcb", 0);
        // The programs a test starts (a second velora, velora-render) are built with the sanitizers but without
        // this file: they take the same options from the environment, or the leak checker's tracer crashes at
        // their exit now and then as it did in the tests themselves.
        setenv("ASAN_OPTIONS", VELORA_TEST_ASAN_OPTIONS, 0);
        setenv("UBSAN_OPTIONS", VELORA_TEST_UBSAN_OPTIONS, 0);
        setenv("LSAN_OPTIONS", VELORA_TEST_LSAN_OPTIONS, 0);
    }
    ~TestEnvironment() {
        // Not in a child that forked from the test and exits: the home is still the parent's.
        if (getpid() != owner)
            return;
        std::error_code error;
        std::filesystem::remove_all(home, error);
    }

    // Homes left by processes that crashed.
    void removeHomesOfEndedProcesses() const {
        std::error_code error;
        std::vector<std::filesystem::path> ended;
        for (std::filesystem::directory_iterator it(homes, error), end; !error && it != end; it.increment(error)) {
            const std::string name = it->path().filename().string();
            if (name.empty() || name.size() > 9 || name.find_first_not_of("0123456789") != std::string::npos)
                continue;
            if (kill(static_cast<pid_t>(std::stol(name)), 0) != 0 && errno == ESRCH)
                ended.push_back(it->path());
        }
        for (const auto& folder : ended)
            std::filesystem::remove_all(folder, error);
    }

    const pid_t owner = getpid();
    fs::path homes; // the folder of every test process's home
    fs::path home;
};
const TestEnvironment environment;
} // namespace
