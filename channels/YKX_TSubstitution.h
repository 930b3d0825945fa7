#pragma once
#include <string>

// Text preparation between what a user types for an algebraic channel (in the time t) and what the expression
// parser reads (in x and y).

/// The text in lower case with its blanks removed.
std::string cleanedAlgebricString(const std::string& text);
/// Lower case, every "t" turned into "x" except the "t" that ends "sqrt(" or begins "tan" (tan, tanh, atan),
/// then blanks removed.
std::string cleanedXStringFromTString(const std::string& text);
/// Every "x" turned into "t", except the "x" of "exp".
std::string tStringFromXString(const std::string& text);
