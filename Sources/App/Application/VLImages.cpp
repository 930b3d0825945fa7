/*
 * Loads PNG resources by name on first request and answers later requests from a locked map.
 */
#include "VLImages.h"

#include "NSBundle.h"

#include <map>
#include <mutex>

const QImage& VLImageNamed(const std::string& name) {
    static std::mutex lock;
    static std::map<std::string, QImage> images;
    std::lock_guard<std::mutex> guard(lock);
    auto found = images.find(name);
    if (found != images.end())
        return found->second;
    QImage image;
    if (const auto path = NSBundle::mainBundle()->pathForResource(name, "png"))
        image.load(QString::fromStdString(path->string()));
    // A failed load is kept as a null image, so it is not retried. Map insertions leave earlier
    // references valid.
    return images.emplace(name, std::move(image)).first->second;
}
