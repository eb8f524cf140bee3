#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <optional>

// Voice clips travel as a speex header record (80 bytes, the library's own
// record for 8 kHz mono narrowband) whose first reserved field, at offset 72,
// holds the byte size F of every frame, followed by equal-sized narrowband
// frames of 160 samples (20 ms) back to back. Received clips are turned into
// WAV files (8 kHz, 16-bit, mono) for the audio player.
class SpeexHandler {
public:
    // The WAV file for a voice file, or none when the data is missing or
    // its header cannot be decoded (the reason goes to the log).
    static std::optional<QByteArray> DecodeSpeexToPCM(const QByteArray& data);
    // Seconds of audio in a voice file; 58 to 62 s counts as exactly 60.
    // A voice file that cannot be decoded plays 0 s.
    static float getPlayerTime(const QByteArray& data);
    // A voice file for raw samples or a CAF file, or none when the data is
    // missing or its layout is not 8/16-bit mono/stereo.
    static std::optional<QByteArray> EncodePCMToSpeex(const QByteArray& data, int channels,
                                                      int bitsPerSample);
};

// Samples per speex narrowband frame, and the byte sizes around them.
constexpr int kSpeexFrameSamples = 160;
constexpr int kSpeexHeaderBytes = 80;
constexpr int kSpeexFrameSizeOffset = 72;
// The largest frame the encoder writes; real narrowband frames are at most 62 bytes.
constexpr int kSpeexMaxFrameBytes = 200;
constexpr int kWaveHeaderBytes = 48;

// The setting that bounds how long a clip may decode to, in seconds of audio:
// clips come from customers, and a tiny frame size makes a small file decode
// to a huge WAV.
inline constexpr const char* kVoiceMaxSecondsKey = "VoiceClipMaxSeconds";
constexpr qint64 kVoiceMaxSecondsDefault = 600;

// None for a clip that cannot be decoded or would decode to more audio than the
// setting allows; the length is checked before anything is decoded.
std::optional<QByteArray> DecodeSpeexToWAVE(const QByteArray& data);
// Appends the 48-byte WAV header for the given number of decoded frames.
void WriteWAVEHeader(QByteArray& out, uint32_t frames);
// (length - 80) / (frameSize * 50) seconds, computed in 64 bits; 0 for a data
// shorter than the header or a frame size that is not positive.
float CalculatePlayTime(const QByteArray& data, int frameSize);
std::optional<QByteArray> EncodeWAVEToSpeex(const QByteArray& data, int channels, int bitsPerSample);
// Offset of the audio inside a CAF file made of "desc", "free" and "data"
// chunks, or 0 when the bytes are not such a file.
qsizetype SkipCaffHead(QByteArrayView bytes);
// Encodes whole input frames of 160 samples; a trailing part frame is dropped.
// None for a layout other than 8 or 16 bits, one or two channels.
std::optional<QByteArray> EncodePCMToRawSpeex(QByteArrayView samples, int channels, int bitsPerSample);
// Reads one frame of 160 mono samples from the input; returns the input bytes
// it takes. The input must hold a whole frame of a supported layout.
qsizetype ReadPCMFrameData(int16_t* output, const char* input, int channels, int bitsPerSample);
