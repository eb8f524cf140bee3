#pragma once

#include <QByteArray>
#include <QString>

class ObjectStorage;
class PictureHost;

// The picture and the voice clip the simulated customers send: a JPEG picture
// drawn at start and a speex clip encoded from a generated tone, served by the
// local platform's own picture host and object storage so that the
// application's download path fetches and decodes them.
class SimulatorMedia {
public:
    static constexpr int kPictureWidth = 320;
    static constexpr int kPictureHeight = 240;

    // Makes both; a failure leaves them empty (and the log says why).
    SimulatorMedia();

    // Stores them on the hosts and takes the addresses under the base ("http://127.0.0.1:<port>").
    void install(PictureHost& pictures, ObjectStorage& storage, const QString& baseUrl);

    QByteArray picture() const { return picture_; }
    QByteArray voiceClip() const { return voiceClip_; }
    int voiceSeconds() const { return voiceSeconds_; }
    // Empty before install().
    QString pictureUrl() const { return pictureUrl_; }
    QString voiceUrl() const { return voiceUrl_; }

    static QByteArray makePicture();
    // Two seconds of a 440 Hz tone at 8 kHz, encoded as the application's clip format.
    static QByteArray makeVoiceClip();

private:
    QByteArray picture_;
    QByteArray voiceClip_;
    int voiceSeconds_ = 0;
    QString pictureUrl_;
    QString voiceUrl_;
};
