/*
 * Checks a file's header before building a sound from it, and leaves the audio effect to the first
 * play() that finds an output device.
 */
#include "platform/media/AlertSound.h"

#include "platform/log/Log.h"

#include <QAudioDevice>
#include <QFile>
#include <QFileInfo>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

namespace {
bool isWaveFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    // The first four bytes must be "RIFF" and bytes 8 to 11 "WAVE"; a shorter file fails the size
    // test.
    const QByteArray header = file.read(12);
    return header.size() == 12 && header.startsWith("RIFF") && header.mid(8, 4) == "WAVE";
}

QUrl sourceUrl(const QString& path) {
    // A Qt resource path has to become a qrc URL: ":/a.wav" turns into "qrc:/a.wav".
    if (path.startsWith(QStringLiteral(":/"))) {
        return QUrl(QStringLiteral("qrc") + path);
    }
    return QUrl::fromLocalFile(path);
}
} // namespace

std::unique_ptr<AlertSound> AlertSound::create(const QString& path) {
    if (!isWaveFile(path)) {
        Log::info(QStringLiteral("AlertSound: %1 is not a WAV sound").arg(path));
        return nullptr;
    }
    return std::unique_ptr<AlertSound>(new AlertSound(path));
}

AlertSound::AlertSound(QString path) : path_(std::move(path)) {}

AlertSound::~AlertSound() = default;

void AlertSound::play() {
    const QString name = QFileInfo(path_).fileName();
    if (QMediaDevices::audioOutputs().isEmpty()) {
        Log::info(QStringLiteral("AlertSound: no audio output, %1 not played").arg(name));
        return;
    }
    // Made once and reused by later calls, which works because path_ does not change after
    // construction.
    if (!effect_) {
        effect_ = std::make_unique<QSoundEffect>();
        effect_->setSource(sourceUrl(path_));
    }
    Log::info(QStringLiteral("AlertSound: playing %1").arg(name));
    effect_->play();
}

void AlertSound::vibrate() {
    Log::info(QStringLiteral("AlertSound: vibrate (no vibration on this device)"));
}
