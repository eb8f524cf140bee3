/*
 * Parses a WAV file into a format and raw samples, then plays them from memory. create() does the
 * checking, so a constructed player has a valid format and at least one byte of samples. play()
 * starts the sink and a Clock timer of the clip's length; the timer, not the sink, decides when
 * the clip has ended.
 */
#include "platform/media/AudioPlayer.h"

#include "platform/log/Log.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QBuffer>
#include <QFile>
#include <QMediaDevices>
#include <QtEndian>

namespace {

constexpr qint64 kMaxWavBytes = 64 * 1024 * 1024;

// There is no bounds check here: the caller makes sure that the bytes from `at` on exist.
quint16 u16(const QByteArray& data, qsizetype at) {
    return qFromLittleEndian<quint16>(data.constData() + at);
}

quint32 u32(const QByteArray& data, qsizetype at) {
    return qFromLittleEndian<quint32>(data.constData() + at);
}

} // namespace

std::unique_ptr<AudioPlayer> AudioPlayer::create(const QString& path, QString* error) {
    auto fail = [error](const QString& why) {
        if (error) {
            *error = why;
        }
        return nullptr;
    };
    QFile file(path);
    if (file.size() > kMaxWavBytes || !file.open(QIODevice::ReadOnly)) {
        return fail(QStringLiteral("cannot read %1").arg(path));
    }
    const QByteArray data = file.readAll();
    if (data.size() < 12 || !data.startsWith("RIFF") || data.mid(8, 4) != "WAVE") {
        return fail(QStringLiteral("not a WAV file"));
    }
    QAudioFormat format;
    QByteArray pcm;
    bool haveFormat = false;
    // Chunks: 4-byte id, 4-byte little-endian size, body padded to an even size.
    for (qsizetype at = 12; at + 8 <= data.size();) {
        const QByteArray id = data.mid(at, 4);
        const qint64 size = u32(data, at + 4);
        const qsizetype body = at + 8;
        // Compared with the bytes left, so a size field near 4 GB is rejected before it is used as
        // an offset.
        if (size > data.size() - body) {
            return fail(QStringLiteral("truncated WAV chunk"));
        }
        if (id == "fmt " && size >= 16) {
            const int bits = u16(data, body + 14);
            if (u16(data, body) != 1 || (bits != 16 && bits != 8)) {
                return fail(QStringLiteral("not PCM 8 or 16 bit"));
            }
            format.setChannelCount(u16(data, body + 2));
            format.setSampleRate(int(u32(data, body + 4)));
            format.setSampleFormat(bits == 16 ? QAudioFormat::Int16 : QAudioFormat::UInt8);
            haveFormat = format.isValid();
        } else if (id == "data") {
            pcm = data.mid(body, size);
        }
        // An odd body is followed by one pad byte: a body at 44 of size 5 puts the next chunk at
        // 50.
        at = body + size + (size % 2);
    }
    if (!haveFormat || pcm.isEmpty()) {
        return fail(QStringLiteral("WAV file without format or samples"));
    }
    return std::unique_ptr<AudioPlayer>(new AudioPlayer(format, pcm));
}

AudioPlayer::AudioPlayer(QAudioFormat format, QByteArray pcm) : format_(format), pcm_(std::move(pcm)) {}

AudioPlayer::~AudioPlayer() {
    onFinished = nullptr;
    stop();
}

qint64 AudioPlayer::durationMs() const {
    // The duration is in microseconds, so this is one second of sound. 16-bit stereo at 44100 Hz
    // gives 176400, and 88200 bytes of samples then last 500 ms.
    const int bytesPerSecond = format_.bytesForDuration(1000000);
    return bytesPerSecond > 0 ? pcm_.size() * 1000 / bytesPerSecond : 0;
}

void AudioPlayer::play() {
    // Playing again starts from the beginning, with the earlier timer cancelled so that only one
    // end is pending.
    stop();
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull() || !device.isFormatSupported(format_)) {
        Log::info(QStringLiteral("AudioPlayer: no audio output, playing silently"));
    } else {
        // The buffer reads pcm_ in place, so pcm_ must not change while it is open.
        buffer_ = std::make_unique<QBuffer>(&pcm_);
        buffer_->open(QIODevice::ReadOnly);
        sink_ = std::make_unique<QAudioSink>(device, format_);
        sink_->start(buffer_.get());
    }
    timer_ = Clock::instance().schedule(durationMs(), [this] {
        // Cleared first, so stop() does not cancel the timer that is firing and isPlaying() is
        // already false inside onFinished.
        timer_ = 0;
        stop();
        if (onFinished) {
            onFinished(true);
        }
    });
}

void AudioPlayer::stop() {
    if (timer_ != 0) {
        Clock::instance().cancel(timer_);
        timer_ = 0;
    }
    // The sink reads from buffer_, so it has to go first.
    if (sink_) {
        sink_->stop();
        sink_.reset();
    }
    buffer_.reset();
}
