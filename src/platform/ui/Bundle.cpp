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
    // Decoded once (the bundle's own pictures only): a list shows the same few in every row.
    static QMutex lock;
    static QHash<QString, QImage> decoded;
    QMutexLocker hold(&lock);
    if (const auto known = decoded.constFind(name); known != decoded.cend()) {
        return *known;
    }
    const QString path = imagePath(name);
    if (path.isEmpty()) {
        return {};
    }
    const QImage image(path);
    if (!image.isNull()) {
        decoded.insert(name, image);
    }
    return image;
}

} // namespace Bundle
