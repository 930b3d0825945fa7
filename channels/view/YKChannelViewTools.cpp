/*
 * Makes one checkable button per editing mode. The loop index picks the title and serves as the
 * button's id, so the order of the titles decides which mode a button stands for.
 */
#include "YKChannelViewTools.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QToolButton>

QButtonGroup* YKChannelViewToolButtons(QBoxLayout& layout, QObject* parent) {
    auto* group = new QButtonGroup(parent);
    const char* titles[] = {"Select", "Add", "Hand"};
    for (int mode = 0; mode < 3; ++mode) {
        auto* button = new QToolButton;
        button->setText(QCoreApplication::translate("YKChannelView", titles[mode]));
        button->setCheckable(true);
        group->addButton(button, mode);
        layout.addWidget(button);
    }
    return group;
}
