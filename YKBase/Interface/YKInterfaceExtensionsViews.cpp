#include "YKInterfaceExtensions.h"

#include "NSException.h"
#include "YKKitImages.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QAbstractTextDocumentLayout>
#include <QPixmap>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

#include <algorithm>
#include <string>

const QCursor& yk_translateCursor() {
    static const QCursor cursor = [] {
        const QImage& image = YKKitImageNamed("translate");
        if (image.isNull())
            return QCursor(Qt::SizeAllCursor);
        return QCursor(QPixmap::fromImage(image), 7, 7);
    }();
    return cursor;
}

QVariant yk_boundContent(const QAbstractItemView& table) {
    const QAbstractItemModel* model = table.model();
    if (!model)
        return QVariant();
    // A dynamic or declared property; models that are no array controller have neither.
    return model->property("arrangedObjects");
}

QRectF yk_rectForRange(const QTextEdit& view, int location, int length) {
    const QTextDocument* document = view.document();
    // The last paragraph separator is no character of the text.
    const int characters = document->characterCount() - 1;
    if (location < 0 || length < 0 || location > characters || length > characters - location)
        NSException::raise(NSRangeException, "Range {" + std::to_string(location) + ", " + std::to_string(length) +
                                                 "} is outside a text of " + std::to_string(characters) +
                                                 " characters");
    const int end = location + length;
    QAbstractTextDocumentLayout* layout = document->documentLayout();
    QRectF bounds;
    bool found = false;
    for (QTextBlock block = document->findBlock(location); block.isValid() && block.position() <= end && !(found && length == 0);
         block = block.next()) {
        const QTextLayout* lines = block.layout();
        const QPointF origin = layout->blockBoundingRect(block).topLeft();
        const int from = std::max(location, block.position()) - block.position();
        const int to = std::min(end, block.position() + block.length() - 1) - block.position();
        for (int i = 0; i < lines->lineCount(); ++i) {
            const QTextLine line = lines->lineAt(i);
            const int first = std::max(from, line.textStart());
            const int last = std::min(to, line.textStart() + line.textLength());
            // A non-empty range that only touches a line's edge has nothing on that line.
            if (first > last || (first == last && length > 0))
                continue;
            const double x1 = line.cursorToX(first);
            const double x2 = line.cursorToX(last);
            QRectF rect(QPointF(std::min(x1, x2), line.y()), QPointF(std::max(x1, x2), line.y() + line.height()));
            rect.translate(origin);
            bounds = found ? bounds.united(rect) : rect;
            found = true;
            if (length == 0)
                break; // a position at the end of one line and the start of the next: the first place wins
        }
    }
    // The document's coordinates, moved by the scrolling, as QTextEdit::cursorRect answers them.
    return bounds.translated(-view.horizontalScrollBar()->value(), -view.verticalScrollBar()->value());
}
