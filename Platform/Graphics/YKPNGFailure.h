#pragma once
// libpng reports an error by calling back and never returning: these callbacks keep the message and jump back to
// the setjmp of the call that failed, in the reader and the writer alike.
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <png.h>

/// Only plain data lives here: libpng leaves a failed call by longjmp, which runs no destructors.
struct YKPNGFailure {
    std::jmp_buf jump;
    char message[200];
    /// The first thing libpng said of the file's colour profile (an iCCP chunk it dropped); empty when nothing.
    char profileWarning[200];
};

/// The error callback: the message into the YKPNGFailure given as libpng's error pointer, then the jump.
inline void YKPNGOnError(png_structp png, png_const_charp message) {
    auto* failure = static_cast<YKPNGFailure*>(png_get_error_ptr(png));
    std::snprintf(failure->message, sizeof failure->message, "%s", message ? message : "PNG error");
    std::longjmp(failure->jump, 1);
}

/// Warnings describe repairs libpng made on its own; the picture is still read or written. A profile it dropped
/// (its warnings name the chunk first, "iCCP: ...") changes the colours, and is kept to be said.
inline void YKPNGOnWarning(png_structp png, png_const_charp message) {
    auto* failure = static_cast<YKPNGFailure*>(png_get_error_ptr(png));
    if (failure && message && !failure->profileWarning[0] && std::strncmp(message, "iCCP", 4) == 0)
        std::snprintf(failure->profileWarning, sizeof failure->profileWarning, "%s", message);
}
