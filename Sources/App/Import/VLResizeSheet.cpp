#include "VLResizeSheet.h"

#include "VLModelStrings.h"
#include "YKInterfaceExtensions.h"

#include <QPushButton>

namespace {

QString localized(const char* key) {
    return QString::fromStdString(VLLocalizedString(key));
}

constexpr int FillTag = 2;

} // namespace

VLResizeSheet::VLResizeSheet(QWidget* parent)
    : QMessageBox(QMessageBox::Question, localized("resize_sheet_title"), localized("resize_sheet_message"),
                  QMessageBox::NoButton, parent) {
    // Tags in the order of the row; the result code of the sheet is the tag.
    const char* keys[] = {"resize_sheet_cancel", "resize_sheet_stretch", "resize_sheet_fill", "resize_sheet_fit"};
    for (int tag = 0; tag < 4; ++tag) {
        QPushButton* button =
            addButton(localized(keys[tag]), tag == 0 ? QMessageBox::RejectRole : QMessageBox::AcceptRole);
        button->setObjectName(QString("resizeTag%1").arg(tag));
        button->setProperty("tag", tag);
    }
    setEscapeButton(buttonWithTag(0));
    yk_prepareAlert(*this, buttonWithTag(FillTag));
}

QPushButton* VLResizeSheet::buttonWithTag(int tag) const {
    return tag >= 0 && tag < 4 ? findChild<QPushButton*>(QString("resizeTag%1").arg(tag)) : nullptr;
}

void VLResizeSheet::done(int) {
    const QAbstractButton* clicked = clickedButton();
    QMessageBox::done(clicked ? clicked->property("tag").toInt() : 0);
}

QMessageBox* VLMovieSizeAlert(QWidget* window) {
    auto* alert = new QMessageBox(QMessageBox::Question, localized("diff_movie_size"), localized("diff_movie_msg"),
                                  QMessageBox::NoButton, window);
    QPushButton* proceed = alert->addButton(localized("diff_continue"), QMessageBox::AcceptRole);
    alert->setEscapeButton(alert->addButton(localized("diff_cancel"), QMessageBox::RejectRole));
    yk_prepareAlert(*alert, proceed);
    return alert;
}
