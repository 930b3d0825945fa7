#pragma once
#include <QImage>

#include <string>

/// The program's artwork "<name>.png" from its resources, loaded once and kept for the life of the process; a
/// null image when there is none.
const QImage& VLImageNamed(const std::string& name);
