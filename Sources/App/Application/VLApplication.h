#pragma once
#include <QApplication>
#include <QImage>
#include <QString>

#include <memory>
#include <string>
#include <vector>

class VLDocument;

/// The program's application object. Its state is kept class-wide, so that interface code finds the current
/// document through `VLApplication::currentDocument()` whichever QApplication runs (the tests run a plain one).
class VLApplication : public QApplication {
    Q_OBJECT
public:
    VLApplication(int& argc, char** argv);

    /// The document whose window last became the active one, or nullptr. Its window sets it when activated and
    /// clears it when closed; the reference is strong, as the window is the document's only other owner.
    static const std::shared_ptr<VLDocument>& currentDocument();
    static void setCurrentDocument(std::shared_ptr<VLDocument> document);

    /// The program's icon and the startup window's picture, loaded on first use and kept.
    static const QImage& icon64();
    static const QImage& welcomeImage();
    static QString aboutMenuTitle();
    static QString quitMenuTitle();

    /// What has to be settled before the application object exists, from the process arguments: the xcb
    /// platform unless the user named one (QT_QPA_PLATFORM or "-platform"), since our windows place
    /// themselves; and software OpenGL when the "VLForceSoftwareRendering" default is on (Mesa reads
    /// LIBGL_ALWAYS_SOFTWARE once per process, so a change of the default applies from the next start).
    static void prepareEnvironment(const std::vector<std::string>& arguments);
};
