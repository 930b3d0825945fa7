#pragma once
#include <cstddef>
#include <optional>
#include <string>

/// Deeper nesting of arrays and dictionaries than any file of ours holds; the property-list library parses
/// recursively, so a deeper file would exhaust the stack.
inline constexpr int NSPropertyListMaximumNesting = 512;

/// A quick look at property-list bytes (binary or XML) before they are handed to the property-list library,
/// which crashes on some inputs instead of refusing them. Walks the binary form's object table, or the XML
/// form's elements, without recursion. Answers why the bytes must be refused: nesting deeper than
/// NSPropertyListMaximumNesting, a dictionary key holding a NUL character (binary), a NUL character anywhere
/// (XML, where it is not allowed), an object that contains itself (binary), or shared objects that the library,
/// which copies an object for every reference to it, would expand to millions of values (binary). Answers nothing when the bytes
/// may be parsed; whatever else is wrong with them is left to the library to report.
std::optional<std::string> NSPropertyListStructureProblem(const char* bytes, std::size_t length);
