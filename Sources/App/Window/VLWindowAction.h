#pragma once
#include <functional>

/// A menu command that belongs to one document window (a pane toggle, `maximizeImagePane:`, a tool): the
/// window's own parts register it on their window controller under the command's name, and the window's menu
/// bar sends it there. This stands in for the responder chain: a command nobody registered stays disabled.
struct VLWindowAction {
    std::function<void()> perform;
    /// Empty: always enabled.
    std::function<bool()> isEnabled;
    /// Empty: the command is no toggle; else whether its menu item shows a check mark.
    std::function<bool()> isChecked;
};
