#pragma once

#include <QString>

#include <memory>

class QSoundEffect;

// A short sound from a WAV file, played as the system's alert sounds are.
// Used on the main thread. A machine without an audio output plays nothing
// and logs it instead.
class AlertSound {
public:
    // Nothing when the file cannot be read as a WAV sound.
    static std::unique_ptr<AlertSound> create(const QString& path);
    ~AlertSound();

    void play();
    const QString& path() const { return path_; }

    // One vibration; a desktop has none, so this only logs.
    static void vibrate();

private:
    explicit AlertSound(QString path);

    QString path_;
    std::unique_ptr<QSoundEffect> effect_;
};
