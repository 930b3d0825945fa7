#pragma once
#include <QCursor>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariant>

#include <functional>
#include <string>
#include <vector>

class QAbstractButton;
class QAbstractItemView;
class QDialog;
class QFont;
class QMessageBox;
class QScreen;
class QSplitter;
class QTextBrowser;
class QTextEdit;
class QWidget;

/// The coordinate of the divider after the pane at `index`: its right edge plus the divider's thickness for panes
/// side by side, its bottom edge plus the thickness for panes one above the other. Raises
/// NSInvalidArgumentException when no pane has that index.
double yk_positionOfDividerAtIndex(const QSplitter& splitter, int index);

/// The size `text` takes when drawn in `font`; a zero size without a font.
QSizeF yk_sizeForFont(const std::string& text, const QFont* font);
/// The interface file to load for this machine: on Linux there is one interface per file, so the name itself.
inline std::string yk_nibNameForCurrentDevice(const std::string& name) {
    return name;
}

/// Shows `sheet` window-modal on `window`; when it ends, `didEnd` is called once with its result code.
void yk_beginSheet(QDialog* sheet, QWidget* window, std::function<void(int)> didEnd);

/// Walks every widget under `root`, depth first, each widget before its own children. The block may set its flag
/// to stop the walk of the current list of siblings: that widget's children and its later siblings are skipped,
/// and the walk goes on with the next widget of the level above.
void yk_enumerateDeeplySubviews(QWidget* root, const std::function<void(QWidget* view, bool& stop)>& block);

/// Shows `window` (raised and activated) when it is hidden, hides it otherwise.
void yk_toggleWindow(QWidget* window);

/// The first screen, in the desktop's order, whose geometry holds `point` (global coordinates); nullptr when none does.
QScreen* yk_screenForPoint(const QPoint& point);

/// Whether the window is in full-screen state.
bool yk_isInFullscreen(const QWidget& window);

/// The height of a standard title bar: the top frame margin the window manager gives a decorated window shown on
/// screen; 0 when no such window is up or no window manager draws frames.
double yk_standardWindowTitlebarHeight();

/// Runs `alert` window-modal on `window` and calls `completion` once, after the alert has closed, with the alert
/// and its result. The alert is deleted after the block returns, so the caller need keep no reference to it.
void yk_beginSheetModalForWindow(QMessageBox* alert, QWidget* window,
                                 std::function<void(QMessageBox* alert, int returnCode)> completion);

/// Makes Return answer `alert` with `button` (by default the alert's default button, else its first button that
/// accepts, else its first): the button becomes the alert's default and, each time the alert comes up, has the
/// keyboard focus, and the alert takes the keyboard from whichever window of the program had it, a panel of the
/// window the alert is about included. A path in the alert's texts shows whole, on a line of its own (see
/// `yk_alertTextKeepingPathsWhole`). The alert is wide enough for its title and stays centred over its window
/// (`yk_fitAlertFrame`). Every alert of the program is prepared so, once its texts and title are set.
void yk_prepareAlert(QMessageBox& alert, QAbstractButton* button = nullptr);
/// `text` (plain text) as rich text in which every absolute path, with the quotes around it and the punctuation
/// that follows it, is a paragraph of its own that never breaks; empty when `text` names no path or is rich text.
QString yk_alertTextKeepingPathsWhole(const QString& text);

/// Shows the acknowledgments window, made on the first call and kept for the life of the process; its text is the
/// main bundle's "Acknowledgments.html" (rich text in other formats is not read). Every call raises and activates it.
QWidget* yk_showAcknowledgments();
/// The text view of the acknowledgments window, nullptr before the first showing.
QTextBrowser* yk_acknowledgmentsTextView();

/// A text for debugging one of the kit's animated widgets: its class and address, position (the centre, in its
/// parent's coordinates), bounds, anchor point and the scale its zoom effect draws it at, one item a line.
std::string yk_description(const QWidget& widget);

/// The "translate" cursor: the kit's picture "translate" with its hot spot at (7, 7), made on the first call and
/// kept for the life of the process; the desktop's move cursor when the picture is missing. GUI thread only.
const QCursor& yk_translateCursor();

/// What a table's content binding shows: the "arrangedObjects" of the controller that is its model. An invalid
/// QVariant when the table has no model or its model is no such controller (the table is not bound).
QVariant yk_boundContent(const QAbstractItemView& table);

/// The bounding rectangle of the characters `location` to `location + length` of the text view, from the top of
/// their first line to the bottom of their last, in the coordinates of the view's viewport (where the text is
/// drawn, scrolled as it is). An empty range answers a rectangle of no width at that position. A range outside
/// the text raises NSRangeException.
QRectF yk_rectForRange(const QTextEdit& view, int location, int length);

/// The cursor areas of one view, rebuilt by the view whenever its geometry may have changed: the cursor of the
/// first area holding the pointer is shown, the arrow elsewhere. Rectangles are in whatever coordinates the view
/// asks with.
class YKCursorRects {
public:
    void removeAll() { areas_.clear(); }
    void yk_addTrackingRect(const QRectF& rect, Qt::CursorShape cursor) { areas_.push_back({rect, cursor}); }
    Qt::CursorShape cursorAtPoint(const QPointF& point) const;
    size_t count() const { return areas_.size(); }

private:
    struct Area {
        QRectF rect;
        Qt::CursorShape cursor;
    };
    std::vector<Area> areas_;
};
