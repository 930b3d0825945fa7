#pragma once
#include <QMessageBox>

#include <array>

class QCheckBox;
class QPushButton;

/// The picture-size sheet: a picture whose size differs from the render size waits while the user chooses how it
/// joins. The sheet ends with the tag of the button pressed: 0 Cancel, 1 Stretch, 2 Fill (crop), 3 Fit. Return
/// answers Fill, the placement a picture of the render's own size gets; Escape and closing the sheet cancel. When
/// more files wait behind the picture, the sheet can offer to give the same answer for all of them.
class VLResizeSheet : public QMessageBox {
    Q_OBJECT
public:
    explicit VLResizeSheet(QWidget* parent = nullptr);
    /// The button of tag 0 ... 3; nullptr for another tag.
    QPushButton* buttonWithTag(int tag) const;
    /// Offers "apply to all": the answer then stands for every later picture of another size of the same import.
    void offerApplyToAll();
    /// The "apply to all" box; nullptr unless offered.
    QCheckBox* applyToAllBox() const;
    /// Whether the answer stands for the later pictures too.
    bool appliesToAll() const;

public slots:
    /// Ends with the tag of the button clicked (0 without one), whatever result is asked for.
    void done(int result) override;

private:
    static constexpr int TagCount = 4;
    std::array<QPushButton*, TagCount> buttons_{};
};

/// The movie-size alert over `window`, not shown yet: a movie whose size differs from the render size is added
/// scaled by its default button, and left waiting by the other.
QMessageBox* VLMovieSizeAlert(QWidget* window);
