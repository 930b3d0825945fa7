// Parsing without a grammar table: one scan picks the operator to split at (the shallowest, lowest-precedence,
// rightmost one), and the two sides are parsed again, trimming enclosing parentheses by their depth.
#include "YKExpr.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>
#include <vector>

YKExprNode::~YKExprNode() {
    // A left-deep chain of a long text is thousands of levels deep: unlink it iteratively.
    std::vector<std::unique_ptr<YKExprNode>> pending;
    if (left)
        pending.push_back(std::move(left));
    if (right)
        pending.push_back(std::move(right));
    while (!pending.empty()) {
        std::unique_ptr<YKExprNode> node = std::move(pending.back());
        pending.pop_back();
        if (node->left)
            pending.push_back(std::move(node->left));
        if (node->right)
            pending.push_back(std::move(node->right));
    }
}

std::unique_ptr<YKExprNode> YKExprNodeNew() {
    return std::make_unique<YKExprNode>();
}

std::unique_ptr<YKExprNode> YKExprNodeCopy(const YKExprNode& node) {
    auto copy = YKExprNodeNew();
    copy->code = node.code;
    copy->value = node.value;
    if (node.left)
        copy->left = YKExprNodeCopy(*node.left);
    if (node.right)
        copy->right = YKExprNodeCopy(*node.right);
    return copy;
}

void YKExprNodeFree(std::unique_ptr<YKExprNode> node) {
    node.reset();
}

std::string YKExprSubstring(const char* text, int first, int last) {
    if (last < first)
        return {};
    return std::string(text + first, static_cast<size_t>(last - first + 1));
}

namespace {
char letterAt(const char* text, int length, int position) {
    return position >= 0 && position < length ? text[position] : '\0';
}

bool startsWith(const char* text, int length, int position, const char* word) {
    for (int k = 0; word[k] != '\0'; ++k)
        if (letterAt(text, length, position + k) != word[k])
            return false;
    return true;
}
} // namespace

void YKExprMatchFunction(const char* text, int length, int p, int16_t& code, int& taken) {
    // Names are told apart by their first letters only; the rest of the name is not checked.
    const char c0 = letterAt(text, length, p);
    const char c1 = letterAt(text, length, p + 1);
    code = YKExprNoFunction;
    taken = 0;
    auto found = [&](int16_t functionCode, int characters) {
        code = functionCode;
        taken = characters;
    };
    switch (c0) {
    case 'a':
        if (c1 == 'b')
            found(10, 3);
        else if (c1 == 'c')
            found(15, 4);
        else if (c1 == 's')
            found(14, 4);
        else if (c1 == 't')
            found(16, 4);
        break;
    case 'c':
        if (startsWith(text, length, p, "cos"))
            found(letterAt(text, length, p + 3) == 'h' ? 18 : 12, letterAt(text, length, p + 3) == 'h' ? 4 : 3);
        else if (c1 == 'h')
            found(18, 2);
        break;
    case 'e':
        if (startsWith(text, length, p, "exp"))
            found(6, 3);
        break;
    case 'l':
        if (startsWith(text, length, p, "log"))
            found(8, 3);
        else if (c1 == 'n')
            found(7, 2);
        break;
    case 's':
        if (c1 == 'q')
            found(9, 4);
        else if (c1 == 'h')
            found(17, 2);
        else if (letterAt(text, length, p + 3) == 'h')
            found(17, 4);
        else
            found(11, 3);
        break;
    case 't':
        if (startsWith(text, length, p, "tan"))
            found(letterAt(text, length, p + 3) == 'h' ? 19 : 13, letterAt(text, length, p + 3) == 'h' ? 4 : 3);
        else if (c1 == 'h')
            found(19, 2);
        break;
    default:
        break;
    }
}

namespace {
bool digitAt(const char* text, int length, int i) {
    return i >= 0 && i < length && text[i] >= '0' && text[i] <= '9';
}

/// The characters of a decimal exponent ("e5", "e-05", "e+12") at `position`, or 0 when there is none. The
/// printer writes very small and very large numbers that way ("%g"), so the canonical text of every expression
/// parses again.
int exponentLength(const char* text, int length, int position) {
    if (position >= length || text[position] != 'e')
        return 0;
    int p = position + 1;
    if (p < length && (text[p] == '+' || text[p] == '-'))
        ++p;
    if (!digitAt(text, length, p))
        return 0;
    while (digitAt(text, length, p))
        ++p;
    return p - position;
}

/// Where the sign of a literal's decimal magnitude can be told: a literal the float range cannot hold is either
/// far above 1 (it overflows) or far below it (it underflows). Counts the significant digits before the point, or
/// the zeros after it, and adds the exponent.
bool magnitudeAboveOne(const char* first, const char* last) {
    long long magnitude = 0;
    const char* p = first;
    while (p < last && *p == '0')
        ++p;
    bool significant = false;
    for (; p < last && *p >= '0' && *p <= '9'; ++p) {
        ++magnitude;
        significant = true;
    }
    if (!significant && p < last && *p == '.') {
        for (++p; p < last && *p == '0'; ++p)
            --magnitude;
    }
    while (p < last && *p != 'e')
        ++p;
    if (p < last) {
        ++p;
        const bool negative = p < last && *p == '-';
        if (p < last && (*p == '+' || *p == '-'))
            ++p;
        long long exponent = 0;
        for (; p < last && *p >= '0' && *p <= '9'; ++p)
            exponent = std::min(exponent * 10 + (*p - '0'), 1000000LL);
        magnitude += negative ? -exponent : exponent;
    }
    return magnitude > 0;
}
} // namespace

float YKExprReadNumber(const char* text, int length, int p) {
    // The literal is read correctly rounded to float, so the shortest text the printer writes for a value reads
    // back as exactly that value.
    const bool negative = p < length && text[p] == '-';
    if (negative)
        ++p;
    const int first = p;
    while (digitAt(text, length, p))
        ++p;
    if (p < length && text[p] == '.' && digitAt(text, length, p + 1)) {
        ++p;
        while (digitAt(text, length, p))
            ++p;
    }
    p += exponentLength(text, length, p);
    float value = 0.0f;
    const auto [end, status] = std::from_chars(text + first, text + p, value, std::chars_format::general);
    (void)end;
    if (status == std::errc::result_out_of_range)
        value = magnitudeAboveOne(text + first, text + p) ? std::numeric_limits<float>::infinity() : 0.0f;
    return negative ? -value : value;
}

namespace {
enum SplitClass { Additive = 1, Multiplicative = 2, Power = 3, Function = 4, Number = 5, None = 6 };

/// One pending parse: characters [text, text + length) into node. Sub-parses read views of the caller's text.
struct ParseJob {
    YKExprNode* node;
    const char* text;
    int length;
};

/// Scans one text, fills its node and queues the parses of its operands (left before right, as a recursive
/// descent would run them, so the last error set is the same).
void parseOne(const ParseJob& job, int16_t& error, std::vector<ParseJob>& pending) {
    YKExprNode& node = *job.node;
    const char* text = job.text;
    const int L = job.length;
    if (L <= 0) {
        error = 3;
        return;
    }
    int depth = 0;
    int bestDepth = YKExprMaximumNesting;
    int bestClass = None;
    int16_t bestCode = 0;
    int bestIndex = 0;
    bool unary = false;
    int functionLength = 0;
    int numberStart = 0;
    auto take = [&](int splitClass, int16_t code, int index, bool isUnary) {
        bestDepth = depth;
        bestClass = splitClass;
        bestCode = code;
        bestIndex = index;
        unary = isUnary;
    };

    for (int i = 0; i < L; ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            if (bestClass == None) {
                bestClass = Number;
                numberStart = i;
            }
        } else if (c == '.') {
        } else if (c == '(') {
            // The best split starts at the nesting limit, so an operator nested deeper could never be chosen and
            // the text would be misread: refuse it instead.
            if (++depth > YKExprMaximumNesting) {
                error = 3;
                return;
            }
        } else if (c == ')') {
            --depth;
        } else if (c == '+') {
            if (depth <= bestDepth)
                take(Additive, 1, i, false);
        } else if (c == '-') {
            const bool isUnary = i == 0 || text[i - 1] == '(';
            if (!isUnary && depth <= bestDepth)
                take(Additive, 2, i, false);
            else if (isUnary && depth <= bestDepth && bestClass > Additive)
                take(Additive, 2, i, true);
        } else if (c == '*' || c == '/') {
            if (depth < bestDepth || (depth == bestDepth && bestClass > Additive))
                take(Multiplicative, c == '*' ? 3 : 4, i, false);
        } else if (c == '^') {
            if (depth < bestDepth || (depth == bestDepth && bestClass > Multiplicative))
                take(Power, 5, i, false);
        } else if (c == 'e' && digitAt(text, L, i - 1) && exponentLength(text, L, i) > 0) {
            i += exponentLength(text, L, i) - 1; // the exponent of the number before it
        } else if (c >= 'a' && c <= 't') {
            int16_t functionCode = 0;
            int taken = 0;
            YKExprMatchFunction(text, L, i, functionCode, taken);
            if (functionCode != YKExprNoFunction) {
                if (depth < bestDepth || (depth == bestDepth && bestClass > Power)) {
                    take(Function, functionCode, i, false);
                    functionLength = taken;
                }
                i += taken - 1;
            } else if (c == 'n' || c == 't') {
                if (bestClass == None)
                    bestCode = -1;
            } else if (c == 'p' || c == 'r') {
                if (bestClass == None)
                    bestCode = -2;
            } else {
                error = 2;
                return;
            }
        } else if (c == 'x') {
            if (bestClass == None)
                bestCode = -1;
        } else if (c == 'y') {
            if (bestClass == None)
                bestCode = -2;
        } else {
            error = 2;
            return;
        }
    }

    const int B = bestDepth;
    const int P = bestIndex;
    if (depth != 0) {
        error = 1;
        return;
    }
    if (bestClass == None) {
        node.code = bestCode;
        return;
    }
    if (bestClass == Number) {
        node.code = 0;
        node.value = YKExprReadNumber(text, L, numberStart);
        // An infinite value has no text that parses again: the expression would be lost when it is stored.
        if (!std::isfinite(node.value))
            error = 3;
        return;
    }
    // A split taken where a closing parenthesis came before its opening one ("x)-(y") sits at a negative
    // depth; its trimmed ranges would reach outside the text.
    if (B < 0) {
        error = 1;
        return;
    }
    // Operand ranges are first..last inclusive; an empty one parses as an empty text, which is error 3.
    auto operand = [&](std::unique_ptr<YKExprNode>& child, int first, int last) {
        child = YKExprNodeNew();
        return ParseJob{child.get(), text + first, last >= first ? last - first + 1 : 0};
    };
    node.code = bestCode;
    if (unary) {
        node.left = YKExprNodeNew();
        pending.push_back(operand(node.right, P + 1, L - B - 1));
        return;
    }
    if (bestClass == Function) {
        pending.push_back(operand(node.left, P + functionLength, L - B - 1));
        return;
    }
    if (P == B) {
        error = 3;
        return;
    }
    const ParseJob left = operand(node.left, B, P - 1);
    pending.push_back(operand(node.right, P + 1, L - B - 1));
    pending.push_back(left);
}
} // namespace

namespace {
int deepestNesting(const std::string& text) {
    int depth = 0;
    int deepest = 0;
    for (char c : text) {
        if (c == '(')
            deepest = std::max(deepest, ++depth);
        else if (c == ')')
            --depth;
    }
    return deepest;
}
} // namespace

void YKExprParse(YKExprNode& node, const char* text, int16_t length, int16_t& error) {
    // An explicit list of pending parses instead of recursion: a long text nests thousands of levels deep.
    std::vector<ParseJob> pending{{&node, text, length}};
    while (!pending.empty()) {
        const ParseJob job = pending.back();
        pending.pop_back();
        parseOne(job, error, pending);
    }
    if (error != 0)
        return;
    // Function names need no parentheses ("sinsinx") but are printed with them, so a text within the limit can
    // still have a canonical text beyond it, which would not parse again once stored.
    std::string canonical;
    YKExprPrint(node, canonical);
    if (deepestNesting(canonical) > YKExprMaximumNesting)
        error = 3;
}
