#include "YKHeldUndoGroup.h"

#include "NSUndoManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

/// An undo manager whose edits say what they were: undoing a step puts its names in `undone`, last first.
struct History {
    NSUndoManager undo;
    std::vector<std::string> undone;
    void edit(const std::string& name) {
        undo.registerUndo([this, name] { undone.push_back(name); });
    }
};

} // namespace

TEST(YKHeldUndoGroup, EditsTakenInTurnsAreOneNamedStepAndAnEditFromElsewhereEndsItFirst) {
    History h;
    int interruptions = 0;
    YKHeldUndoGroup group;
    group.open(h.undo, [&] { ++interruptions; });
    for (const char* name : {"first", "second"}) {
        const YKHeldUndoGroup::Taking taking(group);
        h.edit(name);
    }
    EXPECT_TRUE(group.isOpen()) << "held between the turns";
    EXPECT_EQ(interruptions, 0);

    // Another window's edit: the group closes before it is recorded, and the edit is a step of its own.
    h.edit("elsewhere");
    EXPECT_EQ(interruptions, 1);
    EXPECT_FALSE(group.isOpen());
    EXPECT_EQ(h.undo.groupingLevel(), 0);
    group.close("Too late"); // nothing left to close or name
    h.undo.undo();
    EXPECT_EQ(h.undone, (std::vector<std::string>{"elsewhere"}));
    h.undo.undo();
    EXPECT_EQ(h.undone, (std::vector<std::string>{"elsewhere", "second", "first"})) << "the turns in one step";
    EXPECT_FALSE(h.undo.canUndo());
}

TEST(YKHeldUndoGroup, EndsOnceWhetherItsOwnerAnUndoOrAnotherHeldGroupEndsIt) {
    struct Case {
        const char* name;
        void (*end)(NSUndoManager&, YKHeldUndoGroup& group, YKHeldUndoGroup& other);
        bool otherOpen;       ///< whether the other group is open afterwards
        const char* stepName; ///< the name of the step left to undo
    };
    const Case cases[] = {
        {"its owner, naming it", [](NSUndoManager&, YKHeldUndoGroup& g, YKHeldUndoGroup&) { g.close("Held"); }, false,
         "Held"},
        {"an undo, which takes the step back", [](NSUndoManager& u, YKHeldUndoGroup&, YKHeldUndoGroup&) { u.undo(); },
         false, ""},
        {"another group held on the manager",
         [](NSUndoManager& u, YKHeldUndoGroup&, YKHeldUndoGroup& other) { other.open(u); }, true, "Named"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        History h;
        YKHeldUndoGroup group, other;
        group.open(h.undo);
        {
            const YKHeldUndoGroup::Taking taking(group);
            h.edit("held");
            h.undo.setActionName("Named");
        }
        c.end(h.undo, group, other);
        EXPECT_FALSE(group.isOpen());
        // Ended again, as its owner's end and its destructor do: no group of anybody else's closes.
        group.close("Again");
        EXPECT_EQ(other.isOpen(), c.otherOpen);
        other.close();
        EXPECT_EQ(h.undo.groupingLevel(), 0);
        EXPECT_EQ(h.undo.undoActionName(), c.stepName);
        // An edit afterwards is a step of its own, whatever the group still remembers.
        h.edit("later");
        EXPECT_EQ(h.undo.groupingLevel(), 0);
        h.undo.undo();
        EXPECT_EQ(h.undone.back(), "later");
    }
}
