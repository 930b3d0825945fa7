#pragma once
#include <QDialog>

class QLabel;
class QLineEdit;
class VLDocument;

/// The custom frame-rate panel: the user types frames per second ("reqRate"); OK stores it in the document as
/// whole-millisecond frames and ends with code 0, Cancel ends with code 1 and changes nothing. A rate the
/// document cannot time (at or below 0, above 1000 per second, not a number) is refused with a message and the
/// panel stays open.
class VLCustomRatePanel : public QDialog {
    Q_OBJECT
public:
    explicit VLCustomRatePanel(VLDocument& document, QWidget* parent = nullptr);

    QLineEdit* rateField() const { return rateField_; }
    QLabel* messageLabel() const { return message_; }

public slots:
    void okRate();
    void cancelRate();
    /// Escape and the close button cancel.
    void reject() override { cancelRate(); }

private:
    VLDocument& document_;
    QLineEdit* rateField_;
    QLabel* message_;
};
