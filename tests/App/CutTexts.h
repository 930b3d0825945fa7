#pragma once
// The texts of a window that do not show whole: too narrow or too low for their widget in this system's fonts and
// style. The window tests walk a window's widgets with it at the sizes the window takes.
#include "YKStackedView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionHeader>
#include <QStyleOptionToolButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <vector>

/// A text that does not fit: where, which text, how much room it needs and how much it has, wide or high.
struct CutText {
    std::string where;
    QString text;
    int needed;
    int has;
    const char* measure = "wide";
};

/// The stacked panes' label rows draw in the small bold system font.
inline QFont paneLabelFont() {
    QFont font = QApplication::font();
    font.setPointSizeF(11);
    font.setBold(true);
    return font;
}

inline std::string nameOf(const QWidget* widget) {
    std::string name = widget->metaObject()->className();
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (!w->objectName().isEmpty())
            return name + " in " + w->objectName().toStdString();
    return name;
}

/// The room `widget` needs to show `text` whole: the text in the widget's font plus the margins, frame and
/// indicator the style adds for that kind of control. A word-wrapped label needs the height of its lines at its
/// width and no more width than it has. Nothing for a kind of widget that shows no text of its own here; a
/// height of 0 where only the width counts.
inline std::optional<QSize> neededSize(const QWidget& widget, const QString& text) {
    const int advance = widget.fontMetrics().horizontalAdvance(text);
    const int height = widget.fontMetrics().height();
    const QStyle& style = *widget.style();
    if (const auto* combo = qobject_cast<const QComboBox*>(&widget)) {
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = combo->isEditable();
        option.frame = combo->hasFrame();
        option.currentText = text;
        return style.sizeFromContents(QStyle::CT_ComboBox, &option, QSize(advance, height), combo);
    }
    if (const auto* tool = qobject_cast<const QToolButton*>(&widget)) {
        QStyleOptionToolButton option;
        option.initFrom(tool);
        option.text = text;
        option.toolButtonStyle = Qt::ToolButtonTextOnly;
        option.subControls = QStyle::SC_ToolButton;
        return style.sizeFromContents(QStyle::CT_ToolButton, &option, QSize(advance, height), tool);
    }
    const auto* box = qobject_cast<const QCheckBox*>(&widget);
    if (const auto* button = qobject_cast<const QPushButton*>(&widget); box || button) {
        QStyleOptionButton option;
        option.initFrom(&widget);
        option.text = text;
        if (button && button->autoDefault())
            option.features |= QStyleOptionButton::AutoDefaultButton;
        const QStyle::ContentsType type = box ? QStyle::CT_CheckBox : QStyle::CT_PushButton;
        return style.sizeFromContents(type, &option, QSize(advance, height), &widget);
    }
    if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
        const QMargins frame = label->contentsMargins();
        const int extraWidth = frame.left() + frame.right() + 2 * label->margin() + std::max(0, label->indent());
        const int extraHeight = frame.top() + frame.bottom() + 2 * label->margin();
        if (label->wordWrap())
            return QSize(std::min(advance + extraWidth, label->width()), label->heightForWidth(label->width()));
        const QRect lines = label->fontMetrics().boundingRect(QRect(0, 0, 100000, 100000), Qt::TextExpandTabs, text);
        return QSize(advance + extraWidth, lines.height() + extraHeight);
    }
    if (const auto* row = qobject_cast<const YKStackedLabelView*>(&widget))
        return QSize(int(std::ceil(row->frameForLabel().x() + QFontMetricsF(paneLabelFont()).horizontalAdvance(text))),
                     0);
    return std::nullopt;
}

/// Every text of the visible widgets inside `root` that does not fit its widget: labels, buttons, check boxes,
/// pop-ups (the text shown and every item), the stacked panes' labels and the columns' headers. `seen` collects
/// the texts looked at.
inline std::vector<CutText> cutTexts(QWidget& root, std::set<QString>& seen) {
    std::vector<CutText> cut;
    auto check = [&](const QWidget& widget, const QString& text) {
        if (text.isEmpty())
            return;
        seen.insert(text);
        const auto needed = neededSize(widget, text);
        if (!needed)
            return;
        if (needed->width() > widget.width())
            cut.push_back({nameOf(&widget), text, needed->width(), widget.width(), "wide"});
        if (needed->height() > widget.height())
            cut.push_back({nameOf(&widget), text, needed->height(), widget.height(), "high"});
    };
    for (QWidget* widget : root.findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(&root))
            continue;
        if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            check(*combo, combo->currentText());
            for (int item = 0; item < combo->count(); ++item)
                check(*combo, combo->itemText(item));
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            check(*button, button->text());
        } else if (auto* label = qobject_cast<QLabel*>(widget)) {
            if (label->textFormat() != Qt::RichText)
                check(*label, label->text());
        } else if (auto* row = qobject_cast<YKStackedLabelView*>(widget)) {
            check(*row, QString::fromStdString(row->label()));
        } else if (auto* header = qobject_cast<QHeaderView*>(widget)) {
            for (int section = 0; section < header->count(); ++section) {
                QStyleOptionHeader option;
                option.initFrom(header);
                option.section = section;
                option.text = header->model()->headerData(section, header->orientation()).toString();
                seen.insert(option.text);
                const int needed =
                    header->style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), header).width();
                if (needed > header->sectionSize(section))
                    cut.push_back({nameOf(header), option.text, needed, header->sectionSize(section)});
            }
        }
    }
    return cut;
}

inline void expectNothingCut(const std::vector<CutText>& cut) {
    for (const CutText& each : cut)
        ADD_FAILURE() << each.where << ": \"" << each.text.toStdString() << "\" needs " << each.needed << " points "
                      << each.measure << ", has " << each.has;
}

/// Walks the texts of a window as it is on screen now: none is cut, and the walk reached `expected`.
inline void expectWholeTexts(QWidget& window, std::initializer_list<QString> expected = {}) {
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents(); // the layout follows a text's change on the next turn of the event loop
    std::set<QString> seen;
    expectNothingCut(cutTexts(window, seen));
    for (const QString& text : expected)
        EXPECT_TRUE(seen.count(text)) << "the walk reached \"" << text.toStdString() << "\"";
}
