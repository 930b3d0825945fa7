#pragma once
#include <QCursor>

/// The cursor of the add tool: an arrow with a plus sign, hot spot (1, 1) at the arrow's tip.
const QCursor& YKChannelViewAddCursor();
/// The cursor of the hand tool: an open hand, hot spot (8, 8) in its palm.
const QCursor& YKChannelViewHandCursor();
