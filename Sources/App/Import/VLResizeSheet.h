#pragma once
#include <QDialog>

class QPushButton;

/// The picture-size sheet: a picture whose size differs from the render size waits while the user chooses how it
/// joins. The sheet ends with the tag of the button pressed: 0 Cancel, 1 Stretch, 2 Fill (crop), 3 Fit.
class VLResizeSheet : public QDialog {
    Q_OBJECT
public:
    explicit VLResizeSheet(QWidget* parent = nullptr);
    /// The button of tag 0 ... 3; nullptr for another tag.
    QPushButton* buttonWithTag(int tag) const;
};
