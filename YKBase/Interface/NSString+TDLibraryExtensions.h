#pragma once
#include <QString>

/// The name a library cell shows: `string` itself when it has at most `size` characters, otherwise its first four
/// and last four characters around "..." (eleven characters, whatever `size` is). Characters are counted as code
/// points, so a character outside the basic plane is never cut in half.
QString getDisplayStringForSize(const QString& string, int size);
