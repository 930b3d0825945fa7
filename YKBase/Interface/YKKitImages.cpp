/*
 * Looks pictures up in a static map by name and goes to the resource bundle only on the first
 * request for a name.
 */
#include "YKKitImages.h"

#include "NSBundle+PaxBase.h"

#include <map>

const QImage& YKKitImageNamed(const std::string& name) {
    static std::map<std::string, QImage> images;
    auto found = images.find(name);
    if (found != images.end())
        return found->second;
    QImage image;
    if (const auto bundle = yk_bundleNamed("YKBaseResources"))
        if (const auto path = bundle->pathForResource(name, "png"))
            image.load(QString::fromStdString(path->string()));
    // A failed load is stored as well, so a missing name is not tried again; map entries never
    // move, which keeps earlier references valid.
    return images.emplace(name, std::move(image)).first->second;
}
