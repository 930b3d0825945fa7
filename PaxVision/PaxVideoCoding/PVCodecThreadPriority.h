#pragma once
// The codecs' worker threads run a few steps below the thread that feeds them. While a movie is exported, the
// feeding thread draws the next frame and the codec's threads code the ones before, all cores busy: when both
// want a core, drawing first keeps the codec's queue full (a frame not yet drawn leaves a codec thread with
// nothing to do), and the codec's threads take every cycle drawing leaves. The desktop stays responsive too.

#include <functional>

/// How many steps of niceness below their opener the codec's threads run.
inline constexpr int PVCodecThreadNiceIncrement = 5;

/// Runs `start` on a thread of its own whose niceness is `increment` above the caller's (capped at the lowest
/// priority) and waits for it, so that every thread `start` creates inherits the lower priority while the caller
/// keeps its own. Where the priority cannot be lowered, `start` still runs. An exception `start` raises is
/// raised again in the caller.
void PVRunCreatingLowerPriorityThreads(int increment, const std::function<void()>& start);
