#pragma once
#include <cstdint>
#include <memory>
#include <string>

/// The small expression language of algebraic channels: text in the variables x and y is parsed into a
/// tree, evaluated in single precision, and printed back in a canonical form.
///
/// Node codes: -2 y, -1 x, 0 number, 1 +, 2 - (a unary minus is 0 - b), 3 *, 4 /, 5 ^, 6 exp, 7 ln, 8 log,
/// 9 sqrt, 10 abs, 11 sin, 12 cos, 13 tan, 14 asin, 15 acos, 16 atan, 17 sinh, 18 cosh, 19 tanh.
///
/// Error codes (an int16 owned by the caller, set to 0 before a call; the functions only ever set it non-zero):
/// parsing 1 unbalanced parentheses, 2 a character or word outside the language, 3 empty text, a missing operand,
/// a number beyond the float range or parentheses nested deeper than YKExprMaximumNesting;
/// evaluation 1 division by zero or logarithm of zero, 2 square root or logarithm of a negative number or a
/// negative base with a non-integer exponent.
struct YKExprNode {
    int16_t code = 0;
    float value = 0.0f;
    std::unique_ptr<YKExprNode> left;  ///< the operand of a function, the left operand of an operator
    std::unique_ptr<YKExprNode> right; ///< the right operand of an operator
    ~YKExprNode();                     ///< frees deep trees without deep recursion
};

enum : int16_t { YKExprNoFunction = -10 };

/// The deepest nesting of parentheses a text, and the canonical text printed from it, may have.
constexpr int YKExprMaximumNesting = 128;

/// A new zeroed node: number 0 without children.
std::unique_ptr<YKExprNode> YKExprNodeNew();
/// A deep copy of the tree.
std::unique_ptr<YKExprNode> YKExprNodeCopy(const YKExprNode& node);
/// Frees the node and both subtrees (also what destroying the owning pointer does).
void YKExprNodeFree(std::unique_ptr<YKExprNode> node);

/// The characters first..last inclusive of text, as a new string.
std::string YKExprSubstring(const char* text, int first, int last);

/// Recognises a function name by its first letters at `position` of text (length bytes). Sets `code` to the
/// function's node code and `taken` to the number of characters the name takes, or `code` to YKExprNoFunction.
void YKExprMatchFunction(const char* text, int length, int position, int16_t& code, int& taken);

/// Reads an optional "-", decimal digits, an optional fraction and an optional exponent ("e-5") at `position`,
/// correctly rounded to float; stops at the first character that does not fit. A number beyond the float range
/// reads as infinity, one too small for it as zero.
float YKExprReadNumber(const char* text, int length, int position);

/// Parses `length` bytes of text into `node`. On failure `error` is set and the node may hold a partial tree,
/// which the caller frees. Never reads outside text[0..length-1].
void YKExprParse(YKExprNode& node, const char* text, int16_t length, int16_t& error);

/// Evaluates the tree at (x, y) in single precision; answers 0 whenever an error is set.
float YKExprEvaluate(const YKExprNode& node, int16_t& error, float x, float y);

/// Appends the canonical text of the tree to `out`: numbers in the shortest form that reads back as the same
/// float, parentheses wherever precedence or left associativity would otherwise regroup the operands, so the
/// text parses to a tree of the same value. The text grows as needed, so no expression can overflow it.
void YKExprPrint(const YKExprNode& node, std::string& out);
