#pragma once
#include <QCursor>
#include <QRectF>
#include <QSizeF>

#include <functional>
#include <string>
#include <vector>

class QDialog;
class QFont;
class QSplitter;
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
