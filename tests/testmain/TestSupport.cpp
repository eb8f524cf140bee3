#include "TestSupport.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/SerialQueue.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <atomic>
#include <memory>

namespace testsupport {

bool waitUntil(const std::function<bool()>& predicate, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!predicate()) {
        if (deadline.hasExpired()) {
            return predicate();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

bool drainQueues(int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    const auto remaining = [&] { return int(qMax<qint64>(0, deadline.remainingTime())); };
    for (int round = 0; round < 2; ++round) {
        // Shared with the blocks, which may still run after a time-out.
        auto socketDrained = std::make_shared<std::atomic<bool>>(false);
        SerialQueue::socketQueue().async([socketDrained] { *socketDrained = true; });
        if (!waitUntil([&] { return socketDrained->load(); }, remaining())) {
            return false;
        }
        auto mainDrained = std::make_shared<bool>(false);
        dispatch::runOnMain([mainDrained] { *mainDrained = true; });
        if (!waitUntil([&] { return *mainDrained; }, remaining())) {
            return false;
        }
    }
    return true;
}

QString artifactDir() {
    QString root = qEnvironmentVariable("QW_TEST_BUILD_DIR");
    if (root.isEmpty()) {
        root = QDir::currentPath();
    }
    QString dir = root + QStringLiteral("/artifacts");
    QDir().mkpath(dir);
    return dir;
}

bool writeSilentWav(const QString& path, int milliseconds) {
    const QByteArray samples(8000 * 2 * milliseconds / 1000, '\0');
    QByteArray wav;
    QDataStream out(&wav, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + samples.size());
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << quint32(8000) << quint32(16000) << quint16(2)
        << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(samples.size());
    out.writeRawData(samples.constData(), int(samples.size()));
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(wav) == wav.size();
}

} // namespace testsupport
