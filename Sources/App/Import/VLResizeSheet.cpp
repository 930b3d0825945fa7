#include "VLResizeSheet.h"

#include "VLModelStrings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString text(const char* key) {
    return QString::fromStdString(VLLocalizedString(key));
}

} // namespace

VLResizeSheet::VLResizeSheet(QWidget* parent) : QDialog(parent) {
    setWindowTitle(text("resize_sheet_title"));
    auto* message = new QLabel(text("resize_sheet_message"), this);
    message->setWordWrap(true);
    auto* buttons = new QHBoxLayout;
    // Tags in the order of the row; the result code of the sheet is the tag.
    const char* keys[] = {"resize_sheet_cancel", "resize_sheet_stretch", "resize_sheet_fill", "resize_sheet_fit"};
    for (int tag = 0; tag < 4; ++tag) {
        auto* button = new QPushButton(text(keys[tag]), this);
        button->setObjectName(QString("resizeTag%1").arg(tag));
        button->setProperty("tag", tag);
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, tag] { done(tag); });
        if (tag == 0)
            buttons->addStretch(1);
        buttons->addWidget(button);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(message);
    layout->addLayout(buttons);
}

QPushButton* VLResizeSheet::buttonWithTag(int tag) const {
    return tag >= 0 && tag < 4 ? findChild<QPushButton*>(QString("resizeTag%1").arg(tag)) : nullptr;
}
