#pragma once
// Header-only: included by tests that link Qt; the rest of the support code does not.
#include <QString>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

/// A runtime folder of one test, where the programs it starts meet (one running program per user): no other test,
/// nor a program the user runs, is ever reached. Closed to other users as a runtime folder is, and with a short
/// path: a local socket's path has room for about a hundred bytes. Removed with what is in it when the object goes.
class TestRuntimeFolder {
public:
    TestRuntimeFolder() {
        std::string name = (std::filesystem::temp_directory_path() / "rt-XXXXXX").string();
        if (::mkdtemp(name.data()))
            path_ = name;
        else
            ADD_FAILURE() << "no runtime folder could be made at " << name;
    }
    ~TestRuntimeFolder() {
        std::error_code error;
        std::filesystem::remove_all(path_, error);
    }
    TestRuntimeFolder(const TestRuntimeFolder&) = delete;
    TestRuntimeFolder& operator=(const TestRuntimeFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    QString text() const { return QString::fromStdString(path_.string()); }

private:
    std::filesystem::path path_;
};
