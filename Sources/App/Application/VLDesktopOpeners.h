#pragma once
#include <QString>

class QUrl;

/// The type the desktop's programs are registered for that a file or a page is of ("text/html" for the user guide,
/// "video/quicktime" for a rendered movie), found from its name and, for a local file, its contents.
QString VLDesktopTypeOfUrl(const QUrl& url);

/// Whether the desktop has a program that opens files of `mimeType`, as it answers itself: its default program
/// for the type, asked of `xdg-mime query default` and of `gio mime`, whichever are installed. False when every
/// one asked names none; true when one names a program, and when none can be asked (the desktop's launcher is
/// then left to try). Each question waits a few seconds at most.
bool VLDesktopOpensType(const QString& mimeType);
