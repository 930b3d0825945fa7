#pragma once
#include "CIImage.h"
#include "NSImage.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

/// A debugging aid: named pictures kept in the order shown, with a current position to step through. The
/// model only; an interface may display currentImage().
class YKImageViewer {
public:
    YKImageViewer() = default;
    /// The one viewer of the process, made on first use. Main thread only.
    static YKImageViewer& sharedImageViewer();

    /// Keeps the image under the name (replacing an image of the same name, which keeps its place) and makes it
    /// current. A null image raises NSInvalidArgumentException "image == nil", a missing name "name == nil".
    void showImage(const std::shared_ptr<NSImage>& image, const std::optional<std::string>& name);
    /// The filter-layer image rendered at its extent's size, then showImage; nothing for a null image.
    void showCIImage(const CIImageRef& image, const std::optional<std::string>& name);

    int64_t currentImageIndex() const { return currentImageIndex_; }
    /// −1 (nothing current) up to the number of names − 1; other values raise NSRangeException.
    void setCurrentImageIndex(int64_t index);
    std::shared_ptr<NSImage> currentImage() const;
    std::optional<std::string> currentImageName() const;
    bool previousImageAvailable() const { return currentImageIndex_ > 0; }
    bool nextImageAvailable() const { return uint64_t(currentImageIndex_) < uint64_t(names_.size()) - 1; }
    const std::vector<std::string>& names() const { return names_; }

    void next();
    void previous();
    /// Nothing current, no images.
    void clear();

    /// Told whenever the current index changes (and with it the current image, its name and the availability of
    /// previous and next).
    void setObserver(std::function<void(const YKImageViewer&)> observer) { observer_ = std::move(observer); }

private:
    std::vector<std::string> names_;
    std::map<std::string, std::shared_ptr<NSImage>> images_;
    int64_t currentImageIndex_ = -1;
    std::function<void(const YKImageViewer&)> observer_;
};

/// The shared viewer's clear, and showing a filter-layer image in it.
void yk_clearImageViewer();
void yk_showInImageViewerWithName(const CIImageRef& image, const std::string& name);
