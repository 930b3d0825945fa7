#pragma once
#include <string>

/// Small helpers shared by everything that talks to FFmpeg.

/// The text FFmpeg gives for one of its negative error codes, e.g. "Invalid data found when processing input".
std::string FFErrorText(int code);

/// Lowers FFmpeg's own console chatter to errors (codecs print statistics at info level), once per
/// process, unless the program has set another level itself.
void FFQuietLogging();
