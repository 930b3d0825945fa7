#pragma once
#include <QImage>
#include <QWidget>

#include <filesystem>
#include <memory>
#include <sys/types.h>
#include <unistd.h>

class NSBitmapImageRep;

/// The still panel's picture: shows a rendered still scaled down to fit, drags it out as a file in the chosen
/// format, and copies it to the clipboard.
class VLImageView : public QWidget {
    Q_OBJECT
public:
    /// Drag-out formats, in the order of the format pop-up.
    enum ImageFormat { TIFF = 0, GIF = 1, JPEG = 2, PNG = 3 };

    explicit VLImageView(QWidget* parent = nullptr);
    /// Deletes the file of the last drag.
    ~VLImageView() override;

    void setBitmap(std::shared_ptr<NSBitmapImageRep> bitmap);
    const std::shared_ptr<NSBitmapImageRep>& bitmap() const { return bitmap_; }
    bool hasPicture() const { return !image_.isNull(); }
    /// The picture's size, at most 1024 x 768; 256 x 256 without one.
    QSize sizeHint() const override;
    const QImage& image() const { return image_; }

    int imageFormat() const { return imageFormat_; }
    /// The format pop-up's index; indexes outside the table write TIFF.
    void changeImageFormat(int index) { imageFormat_ = index; }
    /// "png", "jpg", "gif", or "tiff" for any other format.
    static const char* extensionForFormat(int format);

    /// Puts the picture on the clipboard as TIFF data and as an image; nothing without a picture.
    void copyToClipboard();
    /// Deletes the file of the last drag, if any.
    void cleanTempImage();
    /// Writes bytes to a file descriptor as POSIX `write` does (tests hand in one that fails).
    using FileWriter = ssize_t (*)(int fd, const void* bytes, size_t count);
    /// The first half of a drag: deletes the last file and writes the picture into a new temporary file
    /// "image_XXXXXX.<extension>" made atomically with a unique name. Empty without a picture or when no file could
    /// be made; a file that could not be written whole is deleted, logged, and the answer is empty too, so that a
    /// drag never hands out a cut-off picture. A picture the format cannot encode still gives a file (empty), as
    /// the drag goes on.
    std::filesystem::path writeDragFile(FileWriter write = ::write);
    const std::filesystem::path& dragFile() const { return fileName_; }

signals:
    /// The view was given another picture, or none.
    void pictureChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    std::shared_ptr<NSBitmapImageRep> bitmap_;
    QImage image_;
    std::filesystem::path fileName_;
    int imageFormat_ = TIFF;
    QPoint pressPosition_;
    bool pressed_ = false;
};
