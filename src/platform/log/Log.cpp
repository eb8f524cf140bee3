#include "platform/log/Log.h"

#include <QMutex>

#include <cstdio>

namespace {
QMutex sinkMutex;
std::function<void(const QString&)>& sinkRef() {
    static std::function<void(const QString&)> sink;
    return sink;
}
} // namespace

void Log::info(const QString& line) {
    const QByteArray text = line.toUtf8();
    std::fprintf(stderr, "%s\n", text.constData());
    std::function<void(const QString&)> sink;
    {
        QMutexLocker lock(&sinkMutex);
        sink = sinkRef();
    }
    if (sink) {
        sink(line);
    }
}

QString Log::mask(const QString& secret) {
    if (secret.isEmpty()) {
        return QString();
    }
    const QString head = secret.size() > 8 ? secret.left(2) : QString();
    return QStringLiteral("%1***(%2)").arg(head).arg(secret.size());
}

void Log::setSink(std::function<void(const QString&)> sink) {
    QMutexLocker lock(&sinkMutex);
    sinkRef() = std::move(sink);
}
