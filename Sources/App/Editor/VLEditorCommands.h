#pragma once

class VLDocumentWindowController;

/// Registers the editor panes' menu commands on a document window (looked up when they run, so panes the window
/// makes later take part): the Edit menu's "cut:", "copy:", "paste:", "delete:" and "selectAll:" go to the
/// window's focused editor pane and are enabled as that pane validates them (disabled without one; Delete, which
/// Backspace also sends, goes to the pane under the pointer then, acting as that pane's Delete key); View's
/// "changeHideCurves:" hides or shows the curves in every pane; "enterFullscreen:" toggles full-screen editing
/// of the editor area, the split view that holds the panes (disabled while the window has no pane).
void VLInstallEditorCommands(VLDocumentWindowController& controller);
