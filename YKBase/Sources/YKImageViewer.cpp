/*
 * Keeps pictures in two structures, names_ for the order and images_ for lookup by name, and steps
 * a position through the order. Showing, stepping and clearing all move the position through
 * setCurrentImageIndex, so the range check and the observer call sit in one place. A position of
 * −1 means nothing is current.
 */
#include "YKImageViewer.h"

#include "CIImage+PaxBaseBaking.h"
#include "NSException.h"

#include <algorithm>

YKImageViewer& YKImageViewer::sharedImageViewer() {
    static YKImageViewer viewer;
    return viewer;
}

void YKImageViewer::showImage(const std::shared_ptr<NSImage>& image, const std::optional<std::string>& name) {
    if (!image)
        NSException::raise(NSInvalidArgumentException, "image == nil");
    if (!name)
        NSException::raise(NSInvalidArgumentException, "name == nil");
    auto it = std::find(names_.begin(), names_.end(), *name);
    if (it == names_.end())
        it = names_.insert(names_.end(), *name);
    // Stored before the index is set, because the observer runs inside that call and may ask for
    // the current image. With names a, b, showing "a" again gives index 0 and still calls the
    // observer.
    images_[*name] = image;
    setCurrentImageIndex(it - names_.begin());
}

void YKImageViewer::showCIImage(const CIImageRef& image, const std::optional<std::string>& name) {
    if (!image || image->isEmpty() || image->isInfinite())
        return;
    showImage(yk_getNSImage(image), name);
}

void YKImageViewer::setCurrentImageIndex(int64_t index) {
    if (index < -1 || index >= int64_t(names_.size()))
        NSException::raise(NSRangeException, "image index out of range");
    currentImageIndex_ = index;
    if (observer_)
        observer_(*this);
}

std::shared_ptr<NSImage> YKImageViewer::currentImage() const {
    if (currentImageIndex_ < 0)
        return nullptr;
    const auto it = images_.find(names_[size_t(currentImageIndex_)]);
    return it == images_.end() ? nullptr : it->second;
}

std::optional<std::string> YKImageViewer::currentImageName() const {
    if (currentImageIndex_ < 0)
        return std::nullopt;
    return names_[size_t(currentImageIndex_)];
}

void YKImageViewer::next() {
    if (nextImageAvailable())
        setCurrentImageIndex(currentImageIndex_ + 1);
}

void YKImageViewer::previous() {
    if (currentImageIndex_ > 0)
        setCurrentImageIndex(currentImageIndex_ - 1);
}

void YKImageViewer::clear() {
    // Done first, so the observer and later readers never meet an index into an emptied list;
    // names() is still full during this call.
    setCurrentImageIndex(-1);
    images_.clear();
    names_.clear();
}

void yk_clearImageViewer() {
    YKImageViewer::sharedImageViewer().clear();
}

void yk_showInImageViewerWithName(const CIImageRef& image, const std::string& name) {
    YKImageViewer::sharedImageViewer().showCIImage(image, name);
}
