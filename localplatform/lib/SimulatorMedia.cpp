/*
 * Draws a JPEG and synthesises a voice clip at construction, so no media files are needed.
 * install() then hands the picture to the picture host and the clip to the object storage, and
 * builds the URL of each. Until it has run, the two URLs are not set by this code.
 */
#include "SimulatorMedia.h"

#include "ObjectStorage.h"
#include "PictureHost.h"

#include "ExternalLib/SpeexHandler/SpeexHandler.h"
#include "platform/log/Log.h"

#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QtEndian>

#include <cmath>
#include <numbers>

namespace {

const QString kPicturePath = QStringLiteral("/sim/picture.jpg");
const QString kVoiceObject = QStringLiteral("sim/voice.spx");

} // namespace

// Members are initialised in the order of their declaration, so voiceClip_ must be declared before
// voiceSeconds_, which is computed from it. A failed encoding is only logged and leaves the bytes
// empty.
SimulatorMedia::SimulatorMedia()
    : picture_(makePicture()), voiceClip_(makeVoiceClip()),
      voiceSeconds_(int(std::lround(SpeexHandler::getPlayerTime(voiceClip_)))) {
    if (picture_.isEmpty()) {
        Log::info(QStringLiteral("simulator media: the picture could not be encoded"));
    }
    if (voiceClip_.isEmpty()) {
        Log::info(QStringLiteral("simulator media: the voice clip could not be encoded"));
    }
}

void SimulatorMedia::install(PictureHost& pictures, ObjectStorage& storage, const QString& baseUrl) {
    pictures.addPicture(kPicturePath, picture_);
    storage.putPublicObject(kVoiceObject, voiceClip_);
    // The base URL must not end in a slash: the picture's prefix brings its own, and one is added
    // before the voice object's name, which has none.
    pictureUrl_ = baseUrl + QStringLiteral("/ee/tql") + kPicturePath;
    voiceUrl_ = baseUrl + u'/' + kVoiceObject;
}

QByteArray SimulatorMedia::makePicture() {
    // Shapes only: drawing text would need a font database, which a core application lacks.
    QImage image(kPictureWidth, kPictureHeight, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, kPictureHeight);
    sky.setColorAt(0, QColor(0x4a, 0x90, 0xd9));
    sky.setColorAt(1, QColor(0xf5, 0xe6, 0xc8));
    painter.fillRect(image.rect(), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xf2, 0xb1, 0x34));
    painter.drawEllipse(QPoint(250, 60), 30, 30);
    painter.setBrush(QColor(0x3c, 0x8d, 0x4f));
    painter.drawRect(0, 180, kPictureWidth, 60);
    painter.setBrush(QColor(0xc0, 0x39, 0x2b));
    painter.drawRoundedRect(60, 110, 90, 90, 12, 12);
    // Painting must be finished before the image is encoded.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "JPEG", 85)) {
        return {};
    }
    return bytes;
}

QByteArray SimulatorMedia::makeVoiceClip() {
    constexpr int kRate = 8000;
    constexpr int kSamples = 2 * kRate;
    // Two seconds at 8000 samples per second are 16000 samples of two bytes each, 32000 bytes. The
    // loop writes every one, so the buffer can start uninitialised.
    QByteArray pcm(kSamples * 2, Qt::Uninitialized);
    for (int i = 0; i < kSamples; ++i) {
        const double value = 8000.0 * std::sin(2.0 * std::numbers::pi * 440.0 * i / kRate);
        // A 440 Hz tone with a peak of 8000, well inside the 16-bit range.
        qToLittleEndian<qint16>(qint16(std::lround(value)), pcm.data() + 2 * i);
    }
    return SpeexHandler::EncodePCMToSpeex(pcm, 1, 16).value_or(QByteArray());
}
