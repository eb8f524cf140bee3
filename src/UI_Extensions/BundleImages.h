#pragma once

#include <QImage>
#include <QString>

// The pictures this layer ships (placeholders, avatars, small icons), by name.
namespace BundleImages {

QImage named(const QString& name);

} // namespace BundleImages
