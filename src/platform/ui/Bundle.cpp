#include "platform/ui/Bundle.h"

#include <QFile>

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
    const QString path = imagePath(name);
    return path.isEmpty() ? QImage() : QImage(path);
}

} // namespace Bundle
