#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <string>
#include <utility>
#include <vector>
#include <system_error>
#include <unistd.h>

/// An empty folder of the running test, under the temporary folder, named after the prefix, the process and the
/// test; removed with everything in it when the object goes.
class TestFolder {
public:
    explicit TestFolder(const std::string& prefix)
        : path_(std::filesystem::temp_directory_path() /
                (prefix + "-" + std::to_string(getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TestFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    operator const std::filesystem::path&() const { return path_; }

protected:
    /// Takes over `made`, a folder the caller has just made (empty when it could not), to remove it in its turn.
    struct Made {
        std::filesystem::path path;
    };
    explicit TestFolder(Made made) : path_(std::move(made.path)) {}

private:
    std::filesystem::path path_;
};

/// The names of the entries of a folder, hidden ones too, in order.
inline std::vector<std::string> namesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}
