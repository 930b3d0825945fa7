#pragma once
#include <cstdint>
#include <functional>
#include <string>

class NSUndoManager;

/// An undo group held open across turns of the event loop, for one gesture whose edits come in several turns (the
/// steps of a wheel; the files given together, with the questions about their sizes between them). The group
/// takes only the edits recorded while the gesture says it is taking one (`Taking`): any other edit recorded on the
/// manager (another window's, a timer's) first ends the gesture (`interrupted`, then the group closes), so it never
/// joins it. An undo closes an open group by itself; the group is then no longer held, whatever this object saw.
///
/// Holds the manager's will-record hook while open: one held group per manager at a time (opening one ends the
/// one held before). The manager must outlive the open group, or the group must be closed before it goes.
class YKHeldUndoGroup {
public:
    YKHeldUndoGroup() = default;
    YKHeldUndoGroup(const YKHeldUndoGroup&) = delete;
    YKHeldUndoGroup& operator=(const YKHeldUndoGroup&) = delete;
    ~YKHeldUndoGroup() { close(); }

    /// Closes the group held before, if any, and opens one on `manager`. `interrupted` runs when an edit from
    /// elsewhere is about to be recorded, just before the group closes for it; it may close the group itself.
    void open(NSUndoManager& manager, std::function<void()> interrupted = {});
    /// Whether the group opened last is still the one open on its manager.
    bool isOpen() const;
    /// Closes the group if it is still open, named `actionName` unless that is empty, and lets the hook go.
    void close(const std::string& actionName = {});

    /// The edits recorded while one lives belong to the group.
    class Taking {
    public:
        explicit Taking(YKHeldUndoGroup& group) : group_(group), was_(group.taking_) { group_.taking_ = true; }
        Taking(const Taking&) = delete;
        Taking& operator=(const Taking&) = delete;
        ~Taking() { group_.taking_ = was_; }

    private:
        YKHeldUndoGroup& group_;
        bool was_;
    };
    /// For a gesture whose edits end where no scope does (after the events of a wheel step): set, and cleared
    /// later.
    void setTaking(bool taking) { taking_ = taking; }

private:
    void editWillBeRecorded();

    NSUndoManager* manager_ = nullptr; // whose group is held
    uint64_t token_ = 0;               // that group's change token: the group is still ours while it is the one open
    bool taking_ = false;
    std::function<void()> interrupted_;
};
