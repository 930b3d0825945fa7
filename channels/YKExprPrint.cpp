// The canonical text: operators without blanks, parentheses only where the tree needs them, numbers in their
// shortest round-trip form. The parser groups every binary operator to the left, so a right operand of the same
// precedence keeps its parentheses, and a unary minus (only read at the start of a text or after "(") is
// bracketed wherever it stands after an operator.
#include "YKExpr.h"

#include <charconv>
#include <vector>

namespace {
bool isAdditive(const YKExprNode* n) {
    return n && (n->code == 1 || n->code == 2);
}
bool isArithmetic(const YKExprNode* n) {
    return n && n->code >= 1 && n->code <= 4;
}
bool isArithmeticOrPower(const YKExprNode* n) {
    return n && n->code >= 1 && n->code <= 5;
}

const char* functionOpening(int16_t code) {
    static const char* const names[] = {"exp(", "ln(",   "log(",  "sqrt(", "abs(",  "sin(",  "cos(",
                                        "tan(", "asin(", "acos(", "atan(", "sinh(", "cosh(", "tanh("};
    return names[code - 6];
}

/// A piece still to be written: a subtree or a literal text.
struct PrintItem {
    const YKExprNode* node;
    const char* literal;
};

/// Queues the pieces of one node in reverse order, so they come off the list left to right.
void queueNode(const YKExprNode& node, std::vector<PrintItem>& pending) {
    const YKExprNode* l = node.left.get();
    const YKExprNode* r = node.right.get();
    std::vector<PrintItem> pieces;
    auto operand = [&](const YKExprNode* n, bool parenthesised) {
        if (!n)
            return;
        if (parenthesised)
            pieces.push_back({nullptr, "("});
        pieces.push_back({n, nullptr});
        if (parenthesised)
            pieces.push_back({nullptr, ")"});
    };
    switch (node.code) {
    case 1:
        operand(l, false);
        pieces.push_back({nullptr, "+"});
        operand(r, isAdditive(r));
        break;
    case 2:
        // 0 - b is how a unary minus is stored: print it as -b.
        if (!(l && l->code == 0 && l->value == 0.0f))
            operand(l, false);
        pieces.push_back({nullptr, "-"});
        operand(r, isAdditive(r));
        break;
    case 3:
        operand(l, isAdditive(l));
        pieces.push_back({nullptr, "*"});
        operand(r, isArithmetic(r));
        break;
    case 4:
        operand(l, isAdditive(l));
        pieces.push_back({nullptr, "/"});
        operand(r, isArithmetic(r));
        break;
    case 5:
        operand(l, isArithmetic(l));
        pieces.push_back({nullptr, "^"});
        operand(r, isArithmeticOrPower(r));
        break;
    default:
        if (node.code >= 6 && node.code <= 19) {
            pieces.push_back({nullptr, functionOpening(node.code)});
            operand(l, false);
            pieces.push_back({nullptr, ")"});
        }
        break;
    }
    pending.insert(pending.end(), pieces.rbegin(), pieces.rend());
}
} // namespace

void YKExprPrint(const YKExprNode& root, std::string& out) {
    // An explicit list instead of recursion: trees of long texts are thousands of levels deep.
    std::vector<PrintItem> pending{{&root, nullptr}};
    while (!pending.empty()) {
        const PrintItem item = pending.back();
        pending.pop_back();
        if (item.literal) {
            out += item.literal;
            continue;
        }
        const YKExprNode& node = *item.node;
        if (node.code == -2) {
            out += 'y';
        } else if (node.code == -1) {
            out += 'x';
        } else if (node.code == 0) {
            char number[32];
            const auto printed = std::to_chars(number, number + sizeof number, node.value);
            out.append(number, printed.ptr);
        } else {
            queueNode(node, pending);
        }
    }
}
