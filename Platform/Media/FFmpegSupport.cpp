/*
 * Puts FFmpeg's error codes into words and turns down its log.
 */
#include "FFmpegSupport.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include <mutex>

std::string FFErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    // A negative result means FFmpeg has no description, so the number is given instead.
    if (av_strerror(code, text, sizeof text) < 0)
        return "error " + std::to_string(code);
    return text;
}

void FFQuietLogging() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (av_log_get_level() == AV_LOG_INFO)
            av_log_set_level(AV_LOG_ERROR);
    });
}
