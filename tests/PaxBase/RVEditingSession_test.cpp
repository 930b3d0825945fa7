/*
 * Checks a session that brackets a run of edits to a key-value object. Starting records the values
 * of the given keys, committing replays the edits as one jump from the starting values to the
 * final ones, and cancelling restores the starting values. The Edited object logs each set as text
 * together with the session's state, so a test can compare order, values and notification flags in
 * one go.
 */
#include "RVEditingSession.h"

#include "NSNumber.h"
#include "NSString.h"

#include <gtest/gtest.h>

namespace {

/// Records every set with the session's state at that moment.
struct Edited : RVKeyValueCoding {
    std::map<std::string, NSObjectPtr> fields;
    // Not owned, and left null in the tests that do not look at the state; the log entries then
    // carry no suffix.
    const RVEditingSession* session = nullptr;
    std::vector<std::string> log;

    NSObjectPtr valueForKey(const std::string& key) const override {
        auto found = fields.find(key);
        return found == fields.end() ? nullptr : found->second;
    }
    // Stores first, then logs entries such as "x=1 started quiet". A null value stays in the map
    // as a null entry, which reads back like an absent key.
    void setValueForKey(NSObjectPtr value, const std::string& key) override {
        fields[key] = value;
        auto number = std::dynamic_pointer_cast<NSNumber>(value);
        auto text = std::dynamic_pointer_cast<NSString>(value);
        log.push_back(key + "=" +
                      (number ? std::to_string(number->intValue())
                       : text ? text->value()
                              : "nil") +
                      (session && session->started() ? " started" : "") +
                      (session && !session->shouldNotifyValueChangeForKey(key) ? " quiet" : ""));
    }
};

NSObjectPtr num(int v) {
    return NSNumber::numberWithInt(v);
}

} // namespace

TEST(RVEditingSession, CommitMakesOneJumpFromStartToEnd) {
    RVEditingSession session;
    Edited object;
    object.session = &session;
    object.fields = {{"x", num(1)}, {"label", NSString::make("a")}};
    session.startEditingObject(&object, {"x", "y", "label"});
    EXPECT_TRUE(session.started());
    EXPECT_EQ(session.values().size(), 2u) << "a key without value is left out";
    object.setValueForKey(num(2), "x");
    object.setValueForKey(num(3), "x");
    object.setValueForKey(num(4), "y");
    // Drops the entries of the edits themselves, so only sets made by the commit remain.
    object.log.clear();

    session.commitEditing();
    // The first pass puts the starting values back while the session still counts as started; y
    // had none and becomes nil. The second pass sets the final values, skipping label because it
    // did not change. The intermediate x=2 never shows up, and notifications stay off in both
    // passes.
    EXPECT_EQ(object.log, (std::vector<std::string>{"x=1 started quiet", "y=nil started quiet", "label=a started quiet",
                                                    "x=3 quiet", "y=4 quiet"}));
    EXPECT_FALSE(session.started());
    EXPECT_FALSE(session.commiting());
    EXPECT_EQ(session.object(), nullptr);
    EXPECT_TRUE(session.keys().empty());
    EXPECT_EQ(session.values().size(), 2u) << "the starting values stay";
    EXPECT_TRUE(session.shouldNotifyValueChangeForKey("x"));
}

TEST(RVEditingSession, CommitOfAKeyThatBecameNilEndsNil) {
    RVEditingSession session;
    Edited object;
    object.fields = {{"x", num(1)}};
    session.startEditingObject(&object, {"x"});
    // The commit first rolls x back to 1, so it has to set nil again for the edit to survive.
    object.setValueForKey(nullptr, "x");
    session.commitEditing();
    EXPECT_EQ(object.valueForKey("x"), nullptr);
}

TEST(RVEditingSession, CancelPutsStartingValuesBackAndSetsNothingWhenUnchanged) {
    RVEditingSession session;
    Edited object;
    object.fields = {{"x", num(1)}, {"label", NSString::make("a")}};
    session.startEditingObject(&object, {"x", "label", "y"});
    session.cancelEditing();
    EXPECT_TRUE(object.log.empty()) << "equal values by value, not identity";

    session.startEditingObject(&object, {"x", "y"});
    object.setValueForKey(num(5), "x");
    object.setValueForKey(num(6), "y");
    object.log.clear();
    session.cancelEditing();
    EXPECT_EQ(object.log, (std::vector<std::string>{"x=1", "y=nil"}));
    EXPECT_FALSE(session.started());
}
