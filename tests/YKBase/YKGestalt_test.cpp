/*
 * Compares the version dictionary with what uname reports. Major and minor are joined with a dot
 * and must begin the kernel's release string, so whatever follows them there is ignored. Video
 * memory may be reported as 0, but not as negative.
 */
#include "NSNumber.h"
#include "YKGestalt.h"

#include <gtest/gtest.h>

#include <sys/utsname.h>

TEST(YKGestalt, systemVersionIsTheRunningKernelsRelease) {
    const auto version = YKGestalt::systemVersion();
    utsname name{};
    ASSERT_EQ(uname(&name), 0);
    const auto major = version->objectOfClassForKey<NSNumber>("majorVersion");
    const auto minor = version->objectOfClassForKey<NSNumber>("minorVersion");
    const auto bugfix = version->objectOfClassForKey<NSNumber>("bugfixVersion");
    ASSERT_TRUE(major && minor && bugfix);
    const std::string expected = std::to_string(major->intValue()) + "." + std::to_string(minor->intValue());
    EXPECT_TRUE(std::string(name.release).starts_with(expected)) << name.release;
    EXPECT_GE(major->intValue(), 3);
    EXPECT_GE(YKGestalt::vramSizeMB(), 0);
}
