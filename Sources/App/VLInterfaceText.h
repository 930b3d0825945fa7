#pragma once
#include "VLModelStrings.h"

#include <QString>

/// The text of `key` in the program's string table, for a widget.
inline QString VLLocalizedText(const char* key) { return QString::fromStdString(VLLocalizedString(key)); }
