#pragma once

#include <QImage>
#include <QString>

// The app's bundled pictures, by name: resources under ":/images/", given
// with or without their extension (".png" is tried first; big faces are
// "<name>.gif"). Most are drawn at build time from the picture table
// (tools/imagegen/pictures.txt); a few are drawn by hand and kept beside
// the code that shows them.
namespace Bundle {

QImage imageNamed(const QString& name);
// The resource path of a named picture, empty when there is none.
QString imagePath(const QString& name);

} // namespace Bundle
