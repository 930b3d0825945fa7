#pragma once

class VLDocumentWindowController;

/// Registers the editor panes' menu commands on a document window (looked up when they run, so panes the window
/// makes later take part): the Edit menu's "cut:", "copy:", "paste:", "delete:" and "selectAll:" go to the
/// window's focused editor pane and are enabled as that pane validates them. With a curve view of a transition's
/// channels focused instead (the inspector's, or in a window the document window owns: the blend and motion
/// editor, the channel editor panel), Copy and Paste take its whole curve to and from the clipboard, Delete removes
/// its selected keys and Select All selects every key, each as the view validates it; Cut stays disabled there.
/// With neither, they are disabled (Delete, which Backspace also sends, goes to the pane under the pointer then,
/// acting as that pane's Delete key); View's
/// "changeHideCurves:" hides or shows the curves in every pane; "enterFullscreen:" toggles full-screen editing
/// of the editor area, the split view that holds the panes (disabled while the window has no pane).
void VLInstallEditorCommands(VLDocumentWindowController& controller);
