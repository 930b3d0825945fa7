/*
 * Turns the events of a Qt main window into signals of its controller. A close passes through
 * `closeEvent`, which consults `shouldClose` before it emits `willClose`; gaining activation emits
 * `becameMain`. The window refers back to its controller, whose destructor deletes it.
 */
#include "VLDocumentWindowController.h"

#include "VLDocument.h"

#include <QCloseEvent>
#include <QEvent>
#include <QMainWindow>

/// The top-level window: it reports activation and lets the controller veto a close.
class VLDocumentWindowController::Window : public QMainWindow {
public:
    explicit Window(VLDocumentWindowController& owner) : owner_(owner) {
        // Closing only hides the window: deleting it here would leave `window_` dangling for the
        // destructor to delete again.
        setAttribute(Qt::WA_DeleteOnClose, false);
        resize(1024, 700);
    }

protected:
    void closeEvent(QCloseEvent* event) override {
        if (owner_.shouldClose && !owner_.shouldClose()) {
            event->ignore();
            return;
        }
        event->accept();
        emit owner_.willClose(&owner_);
    }
    void changeEvent(QEvent* event) override {
        QMainWindow::changeEvent(event);
        // Qt sends this event on losing activation too, so the second test lets only the gain
        // through.
        if (event->type() == QEvent::ActivationChange && isActiveWindow())
            emit owner_.becameMain(&owner_);
    }

private:
    VLDocumentWindowController& owner_;
};

VLDocumentWindowController::VLDocumentWindowController(std::shared_ptr<VLDocument> document, QObject* parent)
    : QObject(parent), document_(std::move(document)), window_(new Window(*this)) {}

VLDocumentWindowController::~VLDocumentWindowController() { delete window_; }

QMainWindow* VLDocumentWindowController::window() const { return window_; }
