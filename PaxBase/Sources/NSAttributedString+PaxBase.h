#pragma once
#include <string>

class NSAttributedString;

/// The whole attributed string as HTML text: the fragment a document's body would hold, with no document type,
/// no html, head or body element and no XML declaration, so that it can be put into another page. UTF-8.
///
/// - Every paragraph becomes a `<p>` (without margins, keeping spaces and tabs as they are). A paragraph ends at a
///   line feed, a carriage return, the pair of them, a next-line or a paragraph separator; a line separator
///   becomes `<br />`, and an empty paragraph holds just `<br />`. An empty string gives an empty text.
/// - Each run becomes a `<span>` styled with its font family, its size in points, its weight, its slant and its
///   colour (`#rrggbb`, or `rgba(...)` when not opaque); neighbouring runs that would be styled alike share one
///   span. An empty family name or a size that is not a positive number is left out of the style.
/// - In the text & < > " and ' are written as references. Other characters pass through as UTF-8, except bytes
///   of a run that are not well-formed UTF-8 (each becomes U+FFFD, as does a character cut in two between runs)
///   and characters HTML text may not hold (controls other than tab and line breaks, noncharacters), which
///   become U+FFFD too. The result is always valid UTF-8 and well-formed as XML content.
/// - The family name is a quoted CSS string in which every ASCII character but letters, digits, spaces, "-",
///   "_" and "." is a CSS escape, so no name can end the declaration or the attribute.
std::string yk_HTMLRepresentation(const NSAttributedString& string);
