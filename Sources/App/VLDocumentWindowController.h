#pragma once
#include "VLWindowAction.h"

#include <QObject>

#include <functional>
#include <map>
#include <memory>
#include <string>

class QMainWindow;
class VLDocument;

/// The window side of one open document: it owns the document's window and everything in it (split views,
/// editor panes, inspector, timeline) and wires them to the document. The document controller makes one per
/// open document and keeps it as long as the document is open; the model never sees this class.
class VLDocumentWindowController : public QObject {
    Q_OBJECT
public:
    explicit VLDocumentWindowController(std::shared_ptr<VLDocument> document, QObject* parent = nullptr);
    ~VLDocumentWindowController() override;

    QMainWindow* window() const;
    const std::shared_ptr<VLDocument>& document() const { return document_; }

    /// Asked when the user closes the window (title-bar button, Close, Quit); false keeps it open. The document
    /// controller answers it with its unsaved-changes question. Without a handler the window closes.
    std::function<bool()> shouldClose;

    /// The commands of this window that its menu bar sends here, by name ("maximizeImagePane:",
    /// "toggleTimeline:", "selectTool:0"...). The parts of the window register theirs; the menu looks them up
    /// each time it opens, so a registration made later still reaches it.
    std::map<std::string, VLWindowAction> windowActions;

signals:
    /// The window became the active one: its document is the current document.
    void becameMain(VLDocumentWindowController* controller);
    /// The window is going away (after `shouldClose` agreed); the controller is deleted later.
    void willClose(VLDocumentWindowController* controller);

private:
    class Window;
    std::shared_ptr<VLDocument> document_;
    Window* window_ = nullptr;
};
