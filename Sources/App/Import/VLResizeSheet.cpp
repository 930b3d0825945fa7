/*
 * Asks the user about size mismatches, with a four-button sheet for pictures and a two-button
 * alert for movies. The sheet keeps its buttons in tag order, so a button's place in the array is
 * also the sheet's result code. Closing goes through done(), which looks up the clicked button
 * there.
 */
#include "VLResizeSheet.h"

#include "VLModelStrings.h"
#include "YKInterfaceExtensions.h"

#include <QCheckBox>
#include <QPushButton>

#include <algorithm>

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
    for (int tag = 0; tag < TagCount; ++tag)
        buttons_[tag] = addButton(localized(keys[tag]), tag == 0 ? QMessageBox::RejectRole : QMessageBox::AcceptRole);
    setEscapeButton(buttons_[0]);
    yk_prepareAlert(*this, buttons_[FillTag]);
}

QPushButton* VLResizeSheet::buttonWithTag(int tag) const {
    return tag >= 0 && tag < TagCount ? buttons_[tag] : nullptr;
}

// A second call keeps the box already there, along with its tick.
void VLResizeSheet::offerApplyToAll() {
    if (!checkBox())
        setCheckBox(new QCheckBox(localized("resize_sheet_apply_to_all")));
}

QCheckBox* VLResizeSheet::applyToAllBox() const {
    return checkBox();
}

bool VLResizeSheet::appliesToAll() const {
    return checkBox() && checkBox()->isChecked();
}

// The argument is ignored, since the answer is the clicked button's index: Fit is found at 3, so
// the sheet ends with 3. With no button clicked the search reaches the end and gives 0, the same
// as Cancel.
void VLResizeSheet::done(int) {
    const auto clicked = std::find(buttons_.begin(), buttons_.end(), clickedButton());
    QMessageBox::done(clicked != buttons_.end() ? int(clicked - buttons_.begin()) : 0);
}

QMessageBox* VLMovieSizeAlert(QWidget* window) {
    auto* alert = new QMessageBox(QMessageBox::Question, localized("diff_movie_size"), localized("diff_movie_msg"),
                                  QMessageBox::NoButton, window);
    QPushButton* proceed = alert->addButton(localized("diff_continue"), QMessageBox::AcceptRole);
    // Named explicitly so that Escape declines the movie.
    alert->setEscapeButton(alert->addButton(localized("diff_cancel"), QMessageBox::RejectRole));
    yk_prepareAlert(*alert, proceed);
    return alert;
}
