// What comes from outside while work lets the event loop run for its progress (a document handed over during a read,
// a write or an import) waits for the last such work to end, and then runs once, in the order it came, from the event
// loop rather than from inside the function whose work ended.
#include "QtTestApplication.h"
#include "VLUninterruptedWork.h"

#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <optional>
#include <string>

TEST(VLUninterruptedWork, WhatComesMeanwhileRunsOnceInOrderAfterTheLastWorkEnded) {
    QtTestApplication();
    std::string ran;
    VLUninterruptedWork::whenIdle([&] { ran += "now "; });
    EXPECT_EQ(ran, "now ") << "with no work under way, at once";

    std::optional<VLUninterruptedWork> outer(std::in_place);
    {
        const VLUninterruptedWork inner; // an open, say, begun from inside an import's progress
        VLUninterruptedWork::whenIdle([&] { ran += "a "; });
        QCoreApplication::processEvents();
    }
    VLUninterruptedWork::whenIdle([&] { ran += "b "; });
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, "now ") << "nothing runs while any work is under way";
    EXPECT_TRUE(VLUninterruptedWork::isUnderWay());

    outer.reset();
    EXPECT_EQ(ran, "now ") << "not from inside the function whose work just ended";
    EXPECT_FALSE(VLUninterruptedWork::isUnderWay());
    EXPECT_TRUE(QTest::qWaitFor([&] { return ran == "now a b "; }, 10000)) << ran;
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, "now a b ") << "each once";
}
