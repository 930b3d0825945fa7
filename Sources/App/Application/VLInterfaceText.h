#pragma once
#include "VLModelStrings.h"

#include <QString>

/// The text of `key` in the program's string table, for a widget.
inline QString VLLocalizedText(const char* key) { return QString::fromStdString(VLLocalizedString(key)); }
/// The same text with its "%@" placeholder filled with `argument` (the table's texts take one argument).
inline QString VLLocalizedText(const char* key, const QString& argument) {
    return QString::fromStdString(VLLocalizedString(key, argument.toStdString()));
}
