#pragma once
#include "NSException.h"

#include <string>

/// "name: reason" of the NSException the call raises, or "no exception".
template <class F> std::string PVExceptionText(F&& call) {
    try {
        call();
    } catch (const NSException& e) {
        return e.name() + ": " + e.reason();
    }
    return "no exception";
}
