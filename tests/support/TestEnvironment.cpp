// Start-up of every test executable: the tests never touch the user's own folders and never need a GPU.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>
#include <unistd.h>

extern "C" {
// Read by the sanitizer runtimes before main. intercept_tls_get_addr=0: this compiler's runtime takes some
// dynamic thread-local blocks for an old C library's block header and reads a made-up range from them, so the leak
// checker's thread-stopping tracer crashed now and then at exit after every test had passed.
const char* __asan_default_options() { return "detect_leaks=1:detect_stack_use_after_return=0:intercept_tls_get_addr=0"; }
const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }
const char* __lsan_default_options() { return "suppressions=" VELORA_LSAN_SUPPRESSIONS ":print_suppressions=0"; }
}

namespace {
// Each test process gets a home of its own. CTest runs the suites as parallel processes, and a shared settings
// file let one process's settings reach another: each process writes back every setting it loaded, so a switch
// another test had on for a moment came back for good (forced software rendering, for one).
struct TestEnvironment {
    TestEnvironment() {
        removeHomesOfEndedProcesses();
        home = std::filesystem::path(VELORA_TEST_HOME) / std::to_string(owner);
        std::filesystem::remove_all(home);
        std::filesystem::create_directories(home);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
        setenv("VELORA_TEST_DATA", VELORA_TEST_DATA, 0);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        setenv("QT_QPA_PLATFORM", "xcb", 0);
    }
    ~TestEnvironment() {
        // Not in a child that forked from the test and exits: the home is still the parent's.
        if (getpid() != owner)
            return;
        std::error_code error;
        std::filesystem::remove_all(home, error);
    }

    // Homes left by processes that crashed.
    static void removeHomesOfEndedProcesses() {
        std::error_code error;
        std::vector<std::filesystem::path> ended;
        for (std::filesystem::directory_iterator it(VELORA_TEST_HOME, error), end; !error && it != end;
             it.increment(error)) {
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
    std::filesystem::path home;
};
const TestEnvironment environment;
} // namespace
