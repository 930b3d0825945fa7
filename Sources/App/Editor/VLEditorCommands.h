#pragma once

class VLDocumentWindowController;

/// Registers the editor panes' menu commands on a document window (looked up when they run, so panes the window
/// makes later take part). The Edit menu's "cut:", "copy:", "paste:", "delete:" and "selectAll:" act in the window
/// the user works in (the document window, or a tool window it owns such as the blend and motion editor or the
/// channel editor panel: the one last clicked, typed in or given the focus; not the document window merely
/// brought to the front by opening its menu). There they go to the focused editor pane, enabled as that pane
/// validates them. With a curve view of a transition's channels focused instead, Copy and Paste take its whole
/// curve to and from the clipboard, Delete removes its selected keys and Select All selects every key, each as the
/// view validates it; Cut stays disabled there. While no view of the document window has the focus (a button
/// has it, or nothing), they act on the panes' selection as the pane that had the focus last would (Delete, which
/// Backspace also sends, goes to the pane under the pointer first, acting as that pane's Delete key). While a field
/// or a list has it, they are disabled. View's "changeHideCurves:" hides or shows the curves in every pane;
/// "enterFullscreen:" toggles full-screen editing of the editor area, the split view that holds the panes
/// (disabled while the window has no pane).
void VLInstallEditorCommands(VLDocumentWindowController& controller);
