/*
 * Shows one rendered picture in a tool window with buttons to copy and print it. The image view
 * holds the picture, and the panel keeps no flag of its own: hasStill asks the view, and the
 * view's pictureChanged signal runs updateForPicture, which switches between picture and message.
 * A new still goes from the document through computePreview into the view before the window is
 * raised. Printing runs from print through the dialog to printTo, which gets its placement from
 * VLStillPrintRect.
 */
#include "VLStillPanel.h"

#include "VLDocument.h"
#include "VLImageView.h"
#include "VLInterfaceText.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

QRectF VLStillPrintRect(QSizeF pictureSize, QRectF printable) {
    // Stops here also because the sizes are divisors below: a width or height of zero would divide
    // by zero.
    if (pictureSize.isEmpty() || printable.isEmpty())
        return {};
    // The smallest ratio wins, and the 1.0 among them prevents enlarging. A 2000 x 1000 picture on
    // a 1000 x 800 area has ratios 0.5 and 0.8, so it becomes 1000 x 500 with its top left corner
    // 150 below the area's.
    const double scale =
        std::min({1.0, printable.width() / pictureSize.width(), printable.height() / pictureSize.height()});
    const QSizeF size = pictureSize * scale;
    return QRectF(printable.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

VLStillPanel::VLStillPanel(QWidget* parent) : QWidget(parent, Qt::Tool) {
    setWindowTitle(VLLocalizedText("still_panel_title"));
    imageView_ = new VLImageView(this);
    noStill_ = new QLabel(VLLocalizedText("still_none_yet"), this);
    noStill_->setObjectName("noStillMessage");
    noStill_->setAlignment(Qt::AlignCenter);
    noStill_->setWordWrap(true);
    noStill_->setMinimumSize(imageView_->sizeHint()); // the panel opens as large as for a still
    format_ = new QComboBox(this);
    for (const char* key : {"still_format_tiff", "still_format_gif", "still_format_jpeg", "still_format_png"})
        format_->addItem(VLLocalizedText(key));
    copy_ = new QPushButton(VLLocalizedText("still_copy"), this);
    print_ = new QPushButton(VLLocalizedText("still_print"), this);

    auto* controls = new QHBoxLayout;
    controls->addWidget(format_);
    controls->addStretch(1);
    controls->addWidget(copy_);
    controls->addWidget(print_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(imageView_, 1);
    layout->addWidget(noStill_, 1);
    layout->addLayout(controls);

    // Connected after the items are added, so the jump from no item to the first one does not
    // reach the view. The view gets the bare index, so the order of the items above has to match
    // what changeImageFormat expects.
    connect(format_, &QComboBox::currentIndexChanged, imageView_, &VLImageView::changeImageFormat);
    connect(copy_, &QPushButton::clicked, imageView_, &VLImageView::copyToClipboard);
    connect(print_, &QPushButton::clicked, this, &VLStillPanel::print);
    connect(imageView_, &VLImageView::pictureChanged, this, &VLStillPanel::updateForPicture);
    // No signal has come from the view yet, so the first state is set by hand.
    updateForPicture();
}

bool VLStillPanel::hasStill() const {
    return imageView_->hasPicture();
}

void VLStillPanel::updateForPicture() {
    // Nothing to copy or print before a still: a blank page or an empty clipboard would look like a fault.
    const bool still = hasStill();
    imageView_->setVisible(still);
    noStill_->setVisible(!still);
    copy_->setEnabled(still);
    print_->setEnabled(still);
}

bool VLStillPanel::computePreview(VLDocument& document) {
    std::shared_ptr<NSBitmapImageRep> still = document.computePreviewRep();
    // Leaves before touching the view, so an earlier still stays in place.
    if (!still)
        return false;
    imageView_->setBitmap(std::move(still));
    showRenderedImage();
    return true;
}

void VLStillPanel::showRenderedImage() {
    show();
    raise();
    activateWindow();
}

void VLStillPanel::print() {
    if (!hasStill())
        return;
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    printTo(printer);
}

bool VLStillPanel::printTo(QPrinter& printer) const {
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    const QImage& image = imageView_->image();
    if (!image.isNull()) {
        // A picture's size in points is its size in pixels; the painter works in the printer's pixels, with its
        // origin at the printable area's corner (the area never starts outside the paper).
        const double pointsToDevice = printer.resolution() / 72.0;
        const QRectF printable(QPointF(0, 0), printer.pageLayout().paintRectPixels(printer.resolution()).size());
        // At 600 dots per inch pointsToDevice is 8.33, so a picture 720 pixels wide asks for 6000
        // device pixels, or ten inches. Both sizes must be in device pixels before they are
        // compared.
        const QRectF target = VLStillPrintRect(QSizeF(image.size()) * pointsToDevice, printable);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, image);
    }
    return painter.end();
}
