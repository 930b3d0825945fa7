#pragma once

class QMessageBox;

/// Sizes and places `alert` as a window manager shows it: wide enough that its title shows whole in the title bar
/// beside the bar's icon and buttons (Qt leaves room for a smaller title font and fewer buttons than most window
/// managers draw), and centred over its window, within that window's screen, when it comes up and whenever that
/// window moves or changes size while it is up (a window maximised just before gets its new size only then). An
/// alert without a parent is left where Qt puts it. Part of `yk_prepareAlert`.
void yk_fitAlertFrame(QMessageBox& alert);
