/*
 * Sorts what a drag offers into picture, movie or nothing, and extracts its picture bytes or local
 * paths. Picture data is asked for before files, and files are judged by extension without being
 * opened. The quick test and the extraction walk the same format table, then both fall back to an
 * image object.
 */
#include "VLMediaDrop.h"

#include "QTMovie+YKMovieExtensions.h"

#include <QBuffer>
#include <QImage>
#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <array>
#include <cctype>

namespace {

// "Photo.JPG" gives "jpg" and "a.tar.gz" gives "gz"; a name without an extension, or a dot file
// such as ".png", gives an empty string.
std::string lowercaseExtension(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    if (!extension.empty())
        extension.erase(0, 1);
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which
    // bytes of non-ASCII names can be where char is signed.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return extension;
}

// The picture formats a drop may carry as bytes, with the reader's type hint; most wanted first.
struct PictureFormat {
    const char* mimeType;
    const char* typeHint;
};
// Order is preference: a drop with both TIFF and JPEG bytes yields the TIFF.
constexpr std::array<PictureFormat, 8> pictureFormats{{{"image/png", "png"},
                                                       {"image/tiff", "tiff"},
                                                       {"image/jpeg", "jpeg"},
                                                       {"image/webp", "webp"},
                                                       {"image/bmp", "bmp"},
                                                       {"image/gif", "gif"},
                                                       {"image/x-exr", "exr"},
                                                       {"image/heif", "heif"}}};

} // namespace

std::vector<std::filesystem::path> VLDroppedFiles(const QMimeData& data) {
    std::vector<std::filesystem::path> files;
    if (!data.hasUrls())
        return files;
    for (const QUrl& url : data.urls())
        if (url.isLocalFile())
            files.emplace_back(url.toLocalFile().toStdString());
    return files;
}

const std::vector<std::string>& VLPictureFileExtensions() {
    // Compared exactly with lowercaseExtension's result, so an entry with a capital or a dot would
    // never match.
    static const std::vector<std::string> extensions{"jpg", "jpeg", "jpe", "png", "tif",  "tiff", "gif",
                                                     "bmp", "webp", "heic", "heif", "avif", "exr", "hdr", "tga",
                                                     "psd", "jp2",  "ppm",  "pgm",  "pbm"};
    return extensions;
}

bool VLIsPictureFileName(const std::filesystem::path& path) {
    const auto& extensions = VLPictureFileExtensions();
    return std::find(extensions.begin(), extensions.end(), lowercaseExtension(path)) != extensions.end();
}

bool VLIsMovieFileName(const std::filesystem::path& path) {
    return yk_isMovieFileName(path);
}

VLMediaDropKind VLMediaDropKindOf(const QMimeData& data) {
    if (VLHasDroppedPictureData(data))
        return VLMediaDropKind::picture;
    const auto files = VLDroppedFiles(data);
    if (files.empty())
        return VLMediaDropKind::none;
    // The first file decides for the whole drop: "a.png" before "notes.txt" gives picture, the
    // reverse gives none. Movies are asked first, so an extension on both lists counts as a movie.
    if (VLIsMovieFileName(files.front()))
        return VLMediaDropKind::movie;
    if (VLIsPictureFileName(files.front()))
        return VLMediaDropKind::picture;
    return VLMediaDropKind::none;
}

bool VLHasDroppedPictureData(const QMimeData& data) {
    for (const PictureFormat& format : pictureFormats)
        if (data.hasFormat(format.mimeType) && !data.data(format.mimeType).isEmpty())
            return true;
    return data.hasImage() && !qvariant_cast<QImage>(data.imageData()).isNull();
}

std::vector<unsigned char> VLDroppedPictureData(const QMimeData& data, std::string* typeHint) {
    for (const PictureFormat& format : pictureFormats) {
        if (!data.hasFormat(format.mimeType))
            continue;
        const QByteArray bytes = data.data(format.mimeType);
        if (bytes.isEmpty())
            continue;
        // The hint is written only when bytes are returned; on an empty result the caller's string
        // keeps its old value.
        if (typeHint)
            *typeHint = format.typeHint;
        return std::vector<unsigned char>(bytes.begin(), bytes.end());
    }
    // A picture handed over inside this program arrives as an image object, not as bytes.
    if (data.hasImage()) {
        const QImage image = qvariant_cast<QImage>(data.imageData());
        // Declared before the buffer that writes into it, so that it outlives the buffer.
        QByteArray bytes;
        QBuffer buffer(&bytes);
        // The image is encoded as PNG in memory. A null image or a failed encoding ends in the
        // same empty result as a drop without a picture.
        if (!image.isNull() && buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG")) {
            if (typeHint)
                *typeHint = "png";
            return std::vector<unsigned char>(bytes.begin(), bytes.end());
        }
    }
    return {};
}
