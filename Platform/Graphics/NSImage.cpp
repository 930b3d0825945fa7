/*
 * Turns decoded bitmaps into images: a file is read into one bitmap, whose pixel dimensions become
 * the image's size in points.
 */
#include "NSImage.h"

#include "YKPictureFile.h"

std::shared_ptr<NSImage> NSImage::imageWithContentsOfFile(const std::filesystem::path& path) {
    auto rep = YKReadPictureFile(path);
    return rep ? imageWithBitmap(std::move(rep)) : nullptr;
}

std::shared_ptr<NSImage> NSImage::imageWithBitmap(std::shared_ptr<NSBitmapImageRep> rep) {
    auto image = std::make_shared<NSImage>(CGSize{double(rep->pixelsWide()), double(rep->pixelsHigh())});
    image->addRepresentation(std::move(rep));
    return image;
}

void NSImage::addRepresentation(std::shared_ptr<NSBitmapImageRep> rep) {
    // A null bitmap is dropped, so the list never gains an empty entry.
    if (rep)
        reps_.push_back(std::move(rep));
}
