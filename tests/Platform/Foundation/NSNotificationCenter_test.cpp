/*
 * Posts notifications through centres local to each test and records which observers hear them. An
 * observer is registered for a name, a sender or both, and lives as long as the token it was
 * given, so the tests keep tokens in variables and end them by scope, move or reset. Delivery runs
 * inside the post call, which lets results be checked on the next line.
 */
#include "NSNotificationCenter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(NSNotificationCenter, DeliversByNameAndObject) {
    NSNotificationCenter center;
    int sender = 0, other = 0;
    std::vector<std::string> heard;
    auto byName = center.addObserverForName("Changed", nullptr,
                                            [&](const NSNotification& n) { heard.push_back("name:" + n.name); });
    // An empty name matches every name, just as the null sender above matches every sender.
    auto byObject =
        center.addObserverForName("", &sender, [&](const NSNotification& n) { heard.push_back("object:" + n.name); });
    auto byBoth = center.addObserverForName("Changed", &sender, [&](const NSNotification& n) {
        heard.push_back("both:" + std::any_cast<std::string>(n.userInfo.at("key")));
    });

    // The value is wrapped as std::string because any_cast needs the exact stored type; a bare
    // literal would be held as a const char* and make the cast throw. The expected list also fixes
    // delivery in order of registration.
    center.postNotificationName("Changed", &sender, {{"key", std::string("v")}});
    EXPECT_EQ(heard, (std::vector<std::string>{"name:Changed", "object:Changed", "both:v"}));
    heard.clear();
    center.postNotificationName("Changed", &other);
    EXPECT_EQ(heard, (std::vector<std::string>{"name:Changed"}));
    heard.clear();
    center.postNotificationName("Moved", &sender);
    EXPECT_EQ(heard, (std::vector<std::string>{"object:Moved"}));
}

TEST(NSNotificationCenter, ObserverGoesAwayWithItsToken) {
    NSNotificationCenter center;
    int count = 0;
    {
        auto token = center.addObserverForName("Ping", nullptr, [&](const NSNotification&) { ++count; });
        center.postNotificationName("Ping");
    }
    center.postNotificationName("Ping");
    EXPECT_EQ(count, 1);

    auto token = center.addObserverForName("Ping", nullptr, [&](const NSNotification&) { ++count; });
    // Moving hands over the registration: the observer still hears the next post once, and
    // resetting the new owner ends it.
    auto moved = std::move(token);
    center.postNotificationName("Ping");
    moved.reset();
    EXPECT_FALSE(moved);
    center.postNotificationName("Ping");
    EXPECT_EQ(count, 2);
}

TEST(NSNotificationCenter, ObserverRemovedDuringAPostHearsNothingMore) {
    NSNotificationCenter center;
    // Declared ahead of the first observer so that its callback can capture it. The first is
    // registered earlier and so runs earlier, dropping the second in the middle of the post.
    NSNotificationObserverToken second;
    int secondCalls = 0;
    auto first = center.addObserverForName("Ping", nullptr, [&](const NSNotification&) { second.reset(); });
    second = center.addObserverForName("Ping", nullptr, [&](const NSNotification&) { ++secondCalls; });
    center.postNotificationName("Ping");
    EXPECT_EQ(secondCalls, 0);
}

TEST(NSNotificationCenter, PrivateCentresAreSeparateAndTokensMayOutliveThem) {
    int count = 0;
    NSNotificationObserverToken token;
    {
        NSNotificationCenter privateCenter;
        token = privateCenter.addObserverForName("Ping", nullptr, [&](const NSNotification&) { ++count; });
        NSNotificationCenter::defaultCenter().postNotificationName("Ping");
        EXPECT_EQ(count, 0);
        privateCenter.postNotificationName("Ping");
        EXPECT_EQ(count, 1);
    }
    token.reset(); // the centre is gone: nothing to unregister from, and no crash
    EXPECT_FALSE(token);
}
