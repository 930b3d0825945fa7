/*
 * Reads the steady clock as seconds in a double.
 */
#include "VLPlaybackClock.h"

#include <chrono>

double VLSteadyPlaybackClock::now() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
