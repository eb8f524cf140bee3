#pragma once

#include "platform/dispatch/Clock.h"

#include <QAudioFormat>
#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class QAudioSink;
class QBuffer;

// Plays one WAV file (PCM) through the default audio output. Its end is timed
// on the Clock from the file's length, so a machine without an audio output
// still runs through the clip silently, and tests can drive it. Main thread.
class AudioPlayer {
public:
    // Nothing, with the reason in error, when the file is not a readable PCM WAV file.
    static std::unique_ptr<AudioPlayer> create(const QString& path, QString* error);
    ~AudioPlayer();
    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;

    void play();
    void stop();
    bool isPlaying() const { return timer_ != 0; }
    qint64 durationMs() const;

    // Called once when the clip has played to its end.
    std::function<void(bool successfully)> onFinished;

private:
    AudioPlayer(QAudioFormat format, QByteArray pcm);

    QAudioFormat format_;
    QByteArray pcm_;
    std::unique_ptr<QBuffer> buffer_;
    std::unique_ptr<QAudioSink> sink_;
    Clock::TimerId timer_ = 0;
};
