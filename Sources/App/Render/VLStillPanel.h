#pragma once
#include <QRectF>
#include <QWidget>

class QComboBox;
class QLabel;
class QPrinter;
class QPushButton;
class VLDocument;
class VLImageView;

/// The floating panel that shows the still of the document's current time: the user drags it out as a file,
/// copies it or prints it. Before the first still it says so, and there is nothing to copy or print.
class VLStillPanel : public QWidget {
    Q_OBJECT
public:
    explicit VLStillPanel(QWidget* parent = nullptr);

    /// Renders the still of the document's editing time at its render size; when there is one, shows it and
    /// brings the panel to the front. False (the panel left as it is) when the time has no target.
    bool computePreview(VLDocument& document);
    /// Brings the panel to the front.
    void showRenderedImage();
    /// Asks for a printer with the print dialog, then prints the still on one page; nothing before a still.
    void print();
    /// Whether the panel holds a still, to copy or print.
    bool hasStill() const;
    /// Prints the still on one page of `printer`: scaled down (never up) to the printable area, keeping its
    /// proportions, centred on it. An empty page before any still.
    bool printTo(QPrinter& printer) const;

    VLImageView* imageView() const { return imageView_; }
    QComboBox* formatPopUp() const { return format_; }
    QPushButton* copyButton() const { return copy_; }
    QPushButton* printButton() const { return print_; }
    /// What the panel shows in place of a still before the first one.
    QLabel* noStillMessage() const { return noStill_; }

private:
    void updateForPicture();

    VLImageView* imageView_ = nullptr;
    QLabel* noStill_ = nullptr;
    QComboBox* format_ = nullptr;
    QPushButton* copy_ = nullptr;
    QPushButton* print_ = nullptr;
};

/// Where a picture of `pictureSize` (device units) goes on a printable area: proportional, reduced only when
/// larger than the area, centred on it. Empty for an empty picture or area.
QRectF VLStillPrintRect(QSizeF pictureSize, QRectF printable);
