#pragma once
#include <QImage>

#include <string>

/// The interface kit's artwork "<name>.png" from the resource bundle "YKBaseResources", loaded once and kept for
/// the life of the process; a null image when the bundle has none of that name. GUI thread only.
const QImage& YKKitImageNamed(const std::string& name);
