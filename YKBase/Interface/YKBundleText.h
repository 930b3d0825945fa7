#pragma once
#include <QString>

#include <optional>
#include <string>

/// The largest text file a panel shows; a bigger one is not read.
inline constexpr qint64 YKBundleTextMaximumBytes = 4 << 20;

/// The main bundle's "<name>.html" as text, for the about panel's credits and the acknowledgments. Rich text
/// in other formats is not read (Qt has no reader for them). nullopt when there is no such file, it cannot be
/// read or it is larger than YKBundleTextMaximumBytes.
std::optional<QString> yk_bundleHTMLText(const std::string& name);
