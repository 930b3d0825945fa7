// Property lists (XML and binary), as the settings file is read. Whatever the reader accepts must survive our
// binary writer: written and read again, it gives the same value.
#include "NSException.h"
#include "NSPropertyListValue.h"

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
// Equality with NaN equal to itself (by its bits), and dates equal to the microsecond, the precision the
// property-list library keeps of them.
bool sameValue(const NSPropertyListValue& a, const NSPropertyListValue& b) {
    if (a.storage().index() != b.storage().index())
        return false;
    if (auto x = a.get<double>())
        return std::bit_cast<uint64_t>(*x) == std::bit_cast<uint64_t>(*b.get<double>()) || *x == *b.get<double>();
    if (auto x = a.get<NSPropertyListDate>()) {
        const auto difference = *x - *b.get<NSPropertyListDate>();
        return difference <= std::chrono::microseconds(1) && difference >= -std::chrono::microseconds(1);
    }
    if (auto x = a.get<NSPropertyListArray>()) {
        const auto& y = *b.get<NSPropertyListArray>();
        if (x->size() != y.size())
            return false;
        for (std::size_t i = 0; i < x->size(); ++i)
            if (!sameValue((*x)[i], y[i]))
                return false;
        return true;
    }
    if (auto x = a.get<NSPropertyListDictionary>()) {
        const auto& y = *b.get<NSPropertyListDictionary>();
        if (x->size() != y.size())
            return false;
        for (auto i = x->begin(), j = y.begin(); i != x->end(); ++i, ++j)
            if (i->first != j->first || !sameValue(i->second, j->second))
                return false;
        return true;
    }
    return a == b;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    NSPropertyListValue value;
    try {
        value = NSPropertyListValueFromData(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const NSException&) {
        return 0;
    }
    std::string written;
    try {
        written = NSPropertyListBinaryFromValue(value);
    } catch (const NSException&) {
        return 0; // text the writer refuses (not UTF-8) is refused with a reason
    }
    try {
        if (sameValue(NSPropertyListValueFromData(written), value))
            return 0;
        std::fprintf(stderr, "the value read back from our binary property list differs\n");
    } catch (const NSException& e) {
        std::fprintf(stderr, "our binary property list is refused: %s\n", e.what());
    }
    std::abort();
}
