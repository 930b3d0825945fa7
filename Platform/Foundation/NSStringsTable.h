#pragma once
#include <map>
#include <string>

/// Parses a strings table: entries `"key" = "value";` (or `"key";`, whose value is the key), with `/* */` and
/// `//` comments, in UTF-8 (a byte-order mark is skipped). Escapes in quoted text: \" \\ \n \t \r \0 and \Uxxxx
/// (a UTF-16 code unit in hex; surrogate pairs join). Keys and values may also be bare words of letters,
/// digits and `_.-$:/`. A later entry for a key replaces an earlier one.
///
/// Raises NSException ("NSStringsTableParseError", reason with the line number) on anything else.
std::map<std::string, std::string> NSParseStringsTable(const std::string& text);
