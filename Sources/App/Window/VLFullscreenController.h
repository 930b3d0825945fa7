#pragma once
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>

class QAction;
class QWidget;
class VLDocument;

/// The user default that switches the full-screen warning off (spelled as stored documents' preferences have it).
inline constexpr const char* VLDisableFullcreenWarningKey = "VLDisableFullcreenWarning";

/// Full-screen editing of one document window: the editor area moves into a frameless window covering the
/// screen its window is on, and back to exactly where it was (its parent, its place among the parent's
/// children and its frame). The editor panes inside it get new OpenGL contexts from Qt on the way, which join
/// the document's pool again. F11 toggles (`toggleAction`), Escape leaves, and so does closing the full-screen
/// window itself (Alt+F4, the window manager's close): the editor area always goes back to its document window.
/// The document's `isFullscreen` follows.
///
/// The document window's controller leaves full screen before it closes or tears its window down: the editor area
/// must be back in its place while that place (and the split views' delegate) still exists.
class VLFullscreenController : public QObject {
    Q_OBJECT
public:
    /// `fullscreenView` is the editor area; the document and the view outlive the controller.
    VLFullscreenController(VLDocument& document, QWidget* fullscreenView, QObject* parent = nullptr);
    ~VLFullscreenController() override;

    bool isFullscreen() const;
    /// The checkable action of the View menu, F11.
    QAction* toggleAction() const { return toggleAction_; }
    void toggleFullscreen();
    /// Shows the warning (unless switched off), then moves the view. Raises NSException "Already in fullscreen"
    /// while full screen is on.
    void enterFullscreen();
    /// Moves the view back; nothing while full screen is off. A view whose place is gone meanwhile stays in the
    /// full-screen window and goes with it, rather than turning into a window of its own.
    void exitFullscreen();

    /// The warning's buttons.
    enum class WarningAnswer { ok, dontShowAgain, cancel };
    /// Asks the user unless VLDisableFullcreenWarningKey is set; "don't show again" sets it. Full screen follows
    /// whatever the answer.
    void showFullscreenWarning();
    /// Puts the warning up and answers the button; a modal alert by default (tests set their own).
    std::function<WarningAnswer(QWidget* parent)> askWarning;

    /// The full-screen window; nullptr while full screen is off.
    QWidget* fullscreenWindow() const { return fullscreenWindow_; }

signals:
    void fullscreenChanged(bool fullscreen);

protected:
    /// The full-screen window closed by the user or the window manager gives the view back.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// Whether the view went back to its place.
    bool moveBack();

    VLDocument& document_;
    QPointer<QWidget> view_;
    QAction* toggleAction_;
    QPointer<QWidget> fullscreenWindow_;
    // Where the view came from.
    QPointer<QWidget> regularSuperview_;
    QRect regularFrame_;
    int regularIndex_ = -1;
    QList<int> regularSplitterSizes_;
};
