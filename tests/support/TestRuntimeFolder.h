#pragma once
// Header-only: included by tests that link Qt; the rest of the support code does not.
#include "TestFolder.h"

#include <QString>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

/// A runtime folder of one test, where the programs it starts meet (one running program per user): no other test,
/// nor a program the user runs, is ever reached. Closed to other users as a runtime folder is, and with a short
/// path, not named after the test: a local socket's path has room for about a hundred bytes. Removed with what is
/// in it when the object goes.
class TestRuntimeFolder : public TestFolder {
public:
    TestRuntimeFolder() : TestFolder(madeFolder()) {}

    QString text() const { return QString::fromStdString(path().string()); }

private:
    static Made madeFolder() {
        std::string name = (std::filesystem::temp_directory_path() / "rt-XXXXXX").string();
        if (::mkdtemp(name.data()))
            return {name};
        ADD_FAILURE() << "no runtime folder could be made at " << name;
        return {};
    }
};
