/*
 * Small helpers for splitters, text measuring, sheets and cursor areas. They keep no state between
 * calls, except that YKCursorRects holds the areas its view has added.
 */
#include "YKInterfaceExtensions.h"

#include "NSException.h"

#include <QDialog>
#include <QFontMetricsF>
#include <QSplitter>

double yk_positionOfDividerAtIndex(const QSplitter& splitter, int index) {
    if (index < 0 || index >= splitter.count())
        NSException::raise(NSInvalidArgumentException, "No pane at index " + std::to_string(index));
    // A pane at x 0, 200 wide, with a handle of 5 answers 205.
    const QRect frame = splitter.widget(index)->geometry();
    const double edge = splitter.orientation() == Qt::Horizontal ? frame.x() + frame.width() : frame.y() + frame.height();
    return edge + splitter.handleWidth();
}

QSizeF yk_sizeForFont(const std::string& text, const QFont* font) {
    if (!font)
        return QSizeF(0, 0);
    return QFontMetricsF(*font).size(0, QString::fromStdString(text));
}

void yk_beginSheet(QDialog* sheet, QWidget* window, std::function<void(int)> didEnd) {
    // The flags are passed along because setParent without them would turn the dialog into a child
    // embedded in the window.
    if (window && sheet->parentWidget() != window)
        sheet->setParent(window, sheet->windowFlags() | Qt::Sheet);
    sheet->setWindowModality(Qt::WindowModal);
    // The handle is shared so that the lambda can disconnect itself. Otherwise a sheet shown twice
    // would also call the first showing's didEnd again.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(sheet, &QDialog::finished, sheet, [connection, didEnd](int result) {
        QObject::disconnect(*connection); // once per showing
        if (didEnd)
            didEnd(result);
    });
    sheet->open();
}

Qt::CursorShape YKCursorRects::cursorAtPoint(const QPointF& point) const {
    // Where areas overlap, the one added first wins.
    for (const Area& area : areas_)
        if (area.rect.contains(point))
            return area.cursor;
    return Qt::ArrowCursor;
}
