#include "platform/ui/Bundle.h"

#include <QFile>
#include <QHash>
#include <QMutex>

namespace Bundle {

QString imagePath(const QString& name) {
    if (name.isEmpty() || name.contains(QLatin1String(".."))) {
        return {};
    }
    for (const QString& candidate :
         {QStringLiteral(":/images/%1.png").arg(name), QStringLiteral(":/images/%1").arg(name)}) {
        if (QFile::exists(candidate)) {
            return candidate;
        }
    }
    return {};
}

QImage imageNamed(const QString& name) {
    // Pictures up to this size are decoded once and kept: a list shows the same few icons in every
    // row. A bigger one (a teaching overlay, an intro page) is shown once and decoded when asked, so
    // it leaves memory with the screen that showed it.
    constexpr qsizetype kKeptBytes = 256 * 1024;
    static QMutex lock;
    static QHash<QString, QImage> decoded;
    {
        QMutexLocker hold(&lock);
        if (const auto known = decoded.constFind(name); known != decoded.cend()) {
            return *known;
        }
    }
    const QString path = imagePath(name);
    if (path.isEmpty()) {
        return {};
    }
    QImage image(path);
    if (image.depth() > 32) {
        // A picture with 16 bits a channel decodes to 8 bytes a pixel; a screen shows 8 bits.
        image.convertTo(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    }
    if (!image.isNull() && image.sizeInBytes() <= kKeptBytes) {
        QMutexLocker hold(&lock);
        decoded.insert(name, image);
    }
    return image;
}

} // namespace Bundle
