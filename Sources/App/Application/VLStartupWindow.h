#pragma once
#include <QDialog>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QPushButton;

/// The window shown at launch when no document was opened: the welcome picture and three choices (a new
/// document with a picture added at once, an existing document, an empty new document), a switch to show the
/// window at the next launch ("YKShowsStartupWindow") and a Continue button. It blocks the rest of the program
/// while shown.
class VLStartupWindow : public QDialog {
    Q_OBJECT
public:
    /// Choices, as the application controller's `startupChoice` counts them.
    enum Choice { newDocumentWithImage = 0, openDocument = 1, newDocument = 2 };

    explicit VLStartupWindow(int choice, QWidget* parent = nullptr);

    int choice() const;
    QAbstractButton* choiceButton(int choice) const;
    QPushButton* continueButton() const { return continueButton_; }
    QCheckBox* showAtLaunchBox() const { return showAtLaunch_; }

signals:
    void choiceChanged(int choice);
    void continueClicked();

private:
    QButtonGroup* choices_;
    QCheckBox* showAtLaunch_;
    QPushButton* continueButton_;
};
