/*
 * Gives tests bounded waits for work on the main loop and the socket queue, and two helpers for
 * files. waitUntil runs the main loop between looks at a predicate; handOff posts a block and
 * follows it through a shared atomic step. The run functions choose the queue and the way of
 * waiting for handOff, and the drain functions chain such waits under one deadline.
 */
#include "TestSupport.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/net/LineSocket.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <atomic>
#include <chrono>
#include <memory>

namespace testsupport {

bool waitUntil(const std::function<bool()>& predicate, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!predicate()) {
        if (deadline.hasExpired()) {
            // One last look, since the predicate may have turned true after the loop's check.
            return predicate();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Keeps the loop from spinning at full load when there are no events.
        QThread::msleep(1);
    }
    return true;
}

namespace {

// Where a block handed to a queue is. Shared by the block and its waiter, since either may outlive the other.
enum class Step { Queued, Running, Ran, Dropped };

// The step leaves Queued once: the block moves it to Running or the waiter to Dropped, and the
// compare-exchange lets only one of them win. So a block either never starts or is waited for to
// its end.
bool handOff(const std::function<void(std::function<void()>)>& post, std::function<void()> block,
             bool mainHandlesEvents, int timeoutMs) {
    auto step = std::make_shared<std::atomic<Step>>(Step::Queued);
    post([step, block = std::move(block)] {
        Step queued = Step::Queued;
        // A waiter that gave up has dropped it: what it would use may be gone.
        if (step->compare_exchange_strong(queued, Step::Running)) {
            block();
            *step = Step::Ran;
        }
    });
    const auto ran = [&] { return step->load() == Step::Ran; };
    const auto wait = [&](int ms) {
        if (mainHandlesEvents) {
            return waitUntil(ran, ms);
        }
        // Handles no events, so whatever the block posts to the main thread stays queued
        // meanwhile.
        const QDeadlineTimer deadline(ms);
        while (!ran() && !deadline.hasExpired()) {
            QThread::yieldCurrentThread();
        }
        return ran();
    };
    if (wait(timeoutMs)) {
        return true;
    }
    Step queued = Step::Queued;
    if (!step->compare_exchange_strong(queued, Step::Dropped)) {
        // It started in time and may use what the caller holds: the caller returns only after it.
        while (!wait(1000)) {
        }
    }
    // Also the answer for a block that ran late: with 100 ms given, one that starts at 90 and ends
    // at 400 is waited for, yet false comes back.
    return false;
}

void postToSocketQueue(std::function<void()> block) {
    SerialQueue::socketQueue().async(std::move(block));
}

void postToMain(std::function<void()> block) {
    dispatch::runOnMain(std::move(block));
}

} // namespace

bool runOnSocketQueue(std::function<void()> block, int timeoutMs) {
    return handOff(postToSocketQueue, std::move(block), true, timeoutMs);
}

bool runOnSocketQueueWhileMainIsBusy(std::function<void()> block, int timeoutMs) {
    return handOff(postToSocketQueue, std::move(block), false, timeoutMs);
}

bool runOnMainQueue(std::function<void()> block, int timeoutMs) {
    return handOff(postToMain, std::move(block), true, timeoutMs);
}

bool drainQueues(int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    // Never negative, which QDeadlineTimer could take as no limit at all.
    const auto remaining = [&] { return int(qMax<qint64>(0, deadline.remainingTime())); };
    for (int round = 0; round < 2; ++round) {
        if (!runOnSocketQueue([] {}, remaining()) || !runOnMainQueue([] {}, remaining())) {
            return false;
        }
    }
    return true;
}

bool drainLinks(int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    return drainQueues(timeoutMs) &&
           waitUntil(
               [] {
                   // Waits in slices of 50 ms, so that waitUntil can run the main loop between
                   // them.
                   return LineSocket::waitForClosings(std::chrono::steady_clock::now() +
                                                      std::chrono::milliseconds(50));
               },
               int(qMax<qint64>(0, deadline.remainingTime())));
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
    // 8000 samples a second of 2 bytes each: 250 ms gives 4000 bytes.
    const QByteArray samples(8000 * 2 * milliseconds / 1000, '\0');
    QByteArray wav;
    QDataStream out(&wav, QIODevice::WriteOnly);
    // WAV numbers are little-endian, while QDataStream writes big-endian unless told.
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    // The size leaves out the first 8 bytes of the file: the 44-byte header counts as 36, so 4000
    // bytes of samples give 4036.
    out << quint32(36 + samples.size());
    out.writeRawData("WAVEfmt ", 8);
    // Chunk length 16, PCM, one channel, 8000 samples and 16000 bytes a second, 2 bytes a frame,
    // 16 bits a sample.
    out << quint32(16) << quint16(1) << quint16(1) << quint32(8000) << quint32(16000) << quint16(2)
        << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(samples.size());
    out.writeRawData(samples.constData(), int(samples.size()));
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(wav) == wav.size();
}

} // namespace testsupport
