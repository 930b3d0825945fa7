#pragma once
#include <QString>
#include <QStringList>

#include <optional>

class QUrl;

/// The type the desktop's programs are registered for that a file or a page is of ("text/html" for the user guide,
/// "video/quicktime" for a rendered movie), found from its name and, for a local file, its contents.
QString VLDesktopTypeOfUrl(const QUrl& url);

/// Whether the desktop has a program that opens files of `mimeType`, as it answers itself: its default program
/// for the type, asked of `xdg-mime query default` and of `gio mime`, whichever are installed (a program gio lists
/// as registered for the type counts too: gio opens with it when no default is set). False when every one asked
/// names none; true when one names a program, and when none can be asked (the desktop's launcher is then left to
/// try). Each question waits a few seconds at most, on the calling thread.
bool VLDesktopOpensType(const QString& mimeType);

/// VLDesktopOpensType asked on a thread of its own: the caller's event loop keeps running meanwhile (the windows
/// repaint, the user's input waits), so the window does not freeze while a slow desktop tool answers.
bool VLDesktopOpensTypeWithoutFreezing(const QString& mimeType);

/// The program the desktop hands a page or a file to, and the words put before the address.
struct VLDesktopLauncher {
    QString program;
    QStringList arguments;
    /// xdg-open is the launcher the toolkit's own desktop services use; the others are run here.
    bool throughDesktopServices = false;
};

/// The desktop's launcher found on the PATH: xdg-open, else "gio open", else the older desktops' own; none when
/// none is installed.
std::optional<VLDesktopLauncher> VLDesktopLauncherOnPath();

/// Hands `url` to `launcher`; false when it could not be started.
bool VLDesktopLaunch(const VLDesktopLauncher& launcher, const QUrl& url);
