// Start-up of every test executable: the tests never touch the user's own folders and never need a GPU.
#include <cstdlib>
#include <filesystem>
#include <string>

extern "C" {
// Read by the sanitizer runtimes before main.
const char* __asan_default_options() { return "detect_leaks=1:detect_stack_use_after_return=0"; }
const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }
const char* __lsan_default_options() { return "suppressions=" VELORA_LSAN_SUPPRESSIONS ":print_suppressions=0"; }
}

namespace {
struct TestEnvironment {
    TestEnvironment() {
        const std::string home = VELORA_TEST_HOME;
        std::filesystem::create_directories(home);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
        setenv("VELORA_TEST_DATA", VELORA_TEST_DATA, 0);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        setenv("QT_QPA_PLATFORM", "xcb", 0);
    }
};
const TestEnvironment environment;
} // namespace
