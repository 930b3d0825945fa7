/*
 * Builds the launch dialog and reports what the user does in it through signals. The button group
 * holds the current choice, which the constructor sets and a click changes; the launch switch
 * writes straight to the user defaults. Opening or creating documents is left to whoever receives
 * the signals.
 */
#include "VLStartupWindow.h"

#include "NSUserDefaults.h"
#include "VLApplication.h"
#include "VLInterfaceText.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
constexpr const char* showsStartupWindowKey = "YKShowsStartupWindow";
} // namespace

VLStartupWindow::VLStartupWindow(int choice, QWidget* parent) : QDialog(parent) {
    setWindowTitle(VLLocalizedText("startup_window_title"));
    setWindowModality(Qt::ApplicationModal);
    QPalette background = palette();
    background.setColor(QPalette::Window, QColor::fromRgbF(0.85f, 0.85f, 0.85f, 1.0f));
    setPalette(background);
    setAutoFillBackground(true);

    auto* layout = new QVBoxLayout(this);
    const QImage& welcome = VLApplication::welcomeImage();
    if (!welcome.isNull()) {
        auto* picture = new QLabel(this);
        picture->setPixmap(QPixmap::fromImage(welcome));
        picture->setAlignment(Qt::AlignCenter);
        layout->addWidget(picture);
    }
    auto* prompt = new QLabel(VLLocalizedText("startup_prompt"), this);
    layout->addWidget(prompt);

    // Button ids are the Choice values, so the checked id is the answer itself.
    choices_ = new QButtonGroup(this);
    const std::pair<int, const char*> entries[] = {{newDocumentWithImage, "startup_choice_new_with_image"},
                                                   {openDocument, "startup_choice_open"},
                                                   {newDocument, "startup_choice_new"}};
    for (const auto& [id, key] : entries) {
        auto* button = new QRadioButton(VLLocalizedText(key), this);
        choices_->addButton(button, id);
        layout->addWidget(button);
    }
    // A choice outside 0 to 2 finds no button and leaves all three unchecked; choice() then
    // returns -1.
    if (QAbstractButton* chosen = choices_->button(choice))
        chosen->setChecked(true);
    // A switch from 0 to 2 toggles two buttons, (0, false) and (2, true); the filter lets only
    // choiceChanged(2) out. Connected after the initial check, so building the window announces
    // nothing.
    connect(choices_, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked)
            emit choiceChanged(id);
    });

    showAtLaunch_ = new QCheckBox(VLLocalizedText("startup_show_at_launch"), this);
    // Set before the connection below, so showing the stored value does not write it back.
    showAtLaunch_->setChecked(NSUserDefaults::standardUserDefaults().boolForKey(showsStartupWindowKey));
    connect(showAtLaunch_, &QCheckBox::toggled, this,
            [](bool on) { NSUserDefaults::standardUserDefaults().setBool(on, showsStartupWindowKey); });
    layout->addWidget(showAtLaunch_);

    auto* buttons = new QDialogButtonBox(this);
    continueButton_ = buttons->addButton(VLLocalizedText("startup_continue"), QDialogButtonBox::AcceptRole);
    continueButton_->setDefault(true);
    // Nothing here accepts the dialog: it stays open after the click until a receiver of
    // continueClicked closes it.
    connect(continueButton_, &QPushButton::clicked, this, &VLStartupWindow::continueClicked);
    layout->addWidget(buttons);
}

int VLStartupWindow::choice() const { return choices_->checkedId(); }

// Null for an id that is not one of the three choices.
QAbstractButton* VLStartupWindow::choiceButton(int choice) const { return choices_->button(choice); }
