// Evaluation runs for every frame of an algebraic channel: one recursive walk, no allocation. Arithmetic is
// single precision; library functions are computed in double and rounded to float.
#include "YKExpr.h"

#include <cmath>

float YKExprEvaluate(const YKExprNode& node, int16_t& error, float x, float y) {
    switch (node.code) {
    case -2:
        return y;
    case -1:
        return x;
    case 0:
        return node.value;
    default:
        break;
    }
    if (!node.left)
        return 0.0f;
    const float l = YKExprEvaluate(*node.left, error, x, y);
    if (error != 0)
        return 0.0f;
    float r = 0.0f;
    if (node.right) {
        r = YKExprEvaluate(*node.right, error, x, y);
        if (error != 0)
            return 0.0f;
    } else if (node.code >= 1 && node.code <= 5) {
        return 0.0f; // an operator without its right operand never comes out of a successful parse
    }
    auto fail = [&](int16_t code) {
        error = code;
        return 0.0f;
    };
    const double dl = l;
    switch (node.code) {
    case 1:
        return l + r;
    case 2:
        return l - r;
    case 3:
        return l * r;
    case 4:
        return r == 0.0f ? fail(1) : l / r;
    case 5:
        if (r == std::trunc(r) || l >= 0.0f)
            return static_cast<float>(std::pow(dl, static_cast<double>(r)));
        return fail(2);
    case 6:
        return static_cast<float>(std::exp(dl));
    case 7:
    case 8:
        if (l <= 0.0f)
            return fail(l < 0.0f ? 2 : 1);
        return static_cast<float>(node.code == 7 ? std::log(dl) : std::log10(dl));
    case 9:
        return l < 0.0f ? fail(2) : std::sqrt(l);
    case 10:
        return std::fabs(l);
    case 11:
        return static_cast<float>(std::sin(dl));
    case 12:
        return static_cast<float>(std::cos(dl));
    case 13:
        return static_cast<float>(std::tan(dl));
    case 14:
        return static_cast<float>(std::asin(dl));
    case 15:
        return static_cast<float>(std::acos(dl));
    case 16:
        return static_cast<float>(std::atan(dl));
    case 17:
        return static_cast<float>(std::sinh(dl));
    case 18:
        return static_cast<float>(std::cosh(dl));
    case 19:
        return static_cast<float>(std::tanh(dl));
    default:
        return 0.0f;
    }
}
