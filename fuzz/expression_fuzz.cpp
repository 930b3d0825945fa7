// The expression parser of algebraic channels (text from documents and from the user), then printing the
// tree and evaluating it.
#include "YKExpr.h"

#include <cstdint>
#include <limits>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The parser takes a 16-bit length.
    if (size > size_t(std::numeric_limits<int16_t>::max()))
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    YKExprNode node;
    int16_t error = 0;
    YKExprParse(node, text.c_str(), static_cast<int16_t>(size), error);
    if (error == 0) {
        std::string printed;
        YKExprPrint(node, printed);
        int16_t evaluationError = 0;
        YKExprEvaluate(node, evaluationError, 0.5f, -2.0f);
    }
    return 0;
}
