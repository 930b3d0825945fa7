/*
 * Shows one bitmap centred in a widget and lets it leave through the clipboard or as a file
 * dragged out. setBitmap keeps two forms of the picture: the QImage serves painting, the size hint
 * and the drag thumbnail, while the bitmap itself is what gets encoded. A drag writes a temporary
 * file whose path stays in fileName_, so the view has at most one such file on record and removes
 * it before the next drag or on destruction.
 */
#include "VLImageView.h"

#include "NSBitmapImageRep.h"
#include "YKBitmapQImage.h"
#include "YKDebug.h"
#include "YKPictureFile.h"

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

/// The encoder's name of a drag-out format.
const char* encoderFormat(int format) {
    // Differs from extensionForFormat for JPEG, where the encoder is given "jpeg" but the file
    // ends in "jpg". A value outside the listed ones counts as TIFF in both.
    switch (format) {
    case VLImageView::PNG: return "png";
    case VLImageView::JPEG: return "jpeg";
    case VLImageView::GIF: return "gif";
    default: return "tiff";
    }
}

std::vector<uint8_t> encode(const NSBitmapImageRep& bitmap, int format) {
    YKPictureWriteOptions options;
    options.format = encoderFormat(format);
    std::string error;
    return YKEncodePicture(bitmap, options, &error);
}

} // namespace

VLImageView::VLImageView(QWidget* parent) : QWidget(parent) { setMinimumSize(64, 64); }

VLImageView::~VLImageView() { cleanTempImage(); }

const char* VLImageView::extensionForFormat(int format) {
    switch (format) {
    case PNG: return "png";
    case JPEG: return "jpg";
    case GIF: return "gif";
    default: return "tiff";
    }
}

void VLImageView::setBitmap(std::shared_ptr<NSBitmapImageRep> bitmap) {
    bitmap_ = std::move(bitmap);
    image_ = bitmap_ ? YKQImageFromBitmap(*bitmap_) : QImage();
    updateGeometry();
    update();
    emit pictureChanged();
}

void VLImageView::copyToClipboard() {
    if (!bitmap_)
        return;
    const std::vector<uint8_t> tiff = encode(*bitmap_, TIFF);
    if (tiff.empty())
        return;
    auto* data = new QMimeData;
    data->setData("image/tiff", QByteArray(reinterpret_cast<const char*>(tiff.data()), qsizetype(tiff.size())));
    // The decoded image goes along with the TIFF bytes, so programs that do not read TIFF can
    // still paste. The clipboard takes ownership of data.
    data->setImageData(image_);
    QApplication::clipboard()->setMimeData(data);
}

void VLImageView::cleanTempImage() {
    if (fileName_.empty())
        return;
    std::error_code ignored;
    fs::remove(fileName_, ignored);
    fileName_.clear();
}

fs::path VLImageView::writeDragFile(FileWriter write) {
    // The previous drag's file goes first, even when there is no bitmap to write, so fileName_ is
    // empty on each failing return below.
    cleanTempImage();
    if (!bitmap_)
        return {};
    const std::string extension = std::string(".") + extensionForFormat(imageFormat_);
    std::error_code error;
    fs::path folder = fs::temp_directory_path(error);
    if (error)
        folder = "/tmp";
    // mkstemps makes the file itself, under a name nobody else holds, so nothing can slip in between choosing
    // the name and writing it.
    std::string name = (folder / ("image_XXXXXX" + extension)).string();
    // mkstemps needs the length of the suffix after the six X characters, which is 4 for ".png"
    // and 5 for ".tiff".
    const int fd = mkstemps(name.data(), int(extension.size()));
    if (fd < 0) {
        YKLogError("No file for the dragged picture in {}: {}", folder.string(), std::strerror(errno));
        return {};
    }
    const std::vector<uint8_t> data = encode(*bitmap_, imageFormat_);
    size_t written = 0;
    int failure = 0;
    // One write may take only part of the data. If 600 of 1000 bytes go through, the next round
    // starts at byte 600 and asks for 400; an interrupted call is repeated with nothing counted.
    while (written < data.size()) {
        const ssize_t n = write(fd, data.data() + written, data.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that makes no progress and reports nothing would loop for ever: call it a full device.
            failure = n < 0 ? errno : ENOSPC;
            break;
        }
        written += size_t(n);
    }
    // Some file systems report a failed write only when the file is closed.
    if (::close(fd) != 0 && failure == 0)
        failure = errno;
    if (failure != 0) {
        YKLogError("The dragged picture could not be written to {} ({} of {} bytes): {}; the drag carries no file",
                   name, written, data.size(), std::strerror(failure));
        fs::remove(name, error);
        return {};
    }
    // The name is recorded only after a complete write and close. The file is left in place after
    // the drag, since the receiver may read it later.
    fileName_ = name;
    return fileName_;
}

void VLImageView::paintEvent(QPaintEvent*) {
    if (image_.isNull())
        return;
    QPainter painter(this);
    QSize size = image_.size();
    // Only a picture larger than the widget is scaled; a smaller one keeps its size. A 400x200
    // picture in a 200x200 widget becomes 200x100, drawn at (0, 50).
    if (size.width() > width() || size.height() > height())
        size.scale(this->size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image_);
}

QSize VLImageView::sizeHint() const {
    // boundedTo limits each side by itself, so a 2000x500 picture hints 1024x500; paintEvent keeps
    // the proportions when drawing.
    return image_.isNull() ? QSize(256, 256) : image_.size().boundedTo(QSize(1024, 768));
}

void VLImageView::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
    pressPosition_ = event->position().toPoint();
}

void VLImageView::mouseMoveEvent(QMouseEvent* event) {
    // The distance is the sum of both axes: with a start distance of 10, moving 6 across and 5
    // down begins a drag.
    if (!pressed_ || (event->position().toPoint() - pressPosition_).manhattanLength() <
                         QApplication::startDragDistance())
        return;
    // Cleared before the drag runs, so one press starts at most one drag, and a failed file write
    // is not tried again until the next press.
    pressed_ = false;
    const fs::path file = writeDragFile();
    if (file.empty())
        return;
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(QString::fromStdString(file.string()))});
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    const QImage thumbnail = image_.width() > 256 || image_.height() > 256
                                 ? image_.scaled(256, 256, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                 : image_;
    drag->setPixmap(QPixmap::fromImage(thumbnail));
    // Holds the thumbnail by its centre: a 1024x512 picture shrinks to 256x128 with the hot spot
    // at (128, 64).
    drag->setHotSpot(QPoint(thumbnail.width() / 2, thumbnail.height() / 2));
    drag->exec(Qt::CopyAction);
}
