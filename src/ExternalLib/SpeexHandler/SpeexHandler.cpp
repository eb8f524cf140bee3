/*
 * Converts voice clips between Speex narrowband files and PCM. For playing, voiceFileError checks
 * the length and the stored frame size before DecodeSpeexToWAVE decodes frame by frame into a mono
 * 16-bit WAV; getPlayerTime runs the same check but works out the duration without decoding. For
 * recording, EncodeWAVEToSpeex skips a CAF header if it finds one, and EncodePCMToRawSpeex mixes
 * down to mono, encodes, and puts a Speex header with the frame size in front. Each call makes its
 * own codec state, and failures come back as an empty optional or as 0 seconds.
 */
#include "ExternalLib/SpeexHandler/SpeexHandler.h"

#include "platform/defaults/UserDefaults.h"
#include "platform/log/Log.h"

#include <QtEndian>

#include <speex/speex.h>
#include <speex/speex_header.h>
#include <speex/speex_preprocess.h>

#include <cstring>
#include <limits>
#include <memory>

namespace {

constexpr int kSampleRate = 8000;
// Narrowband Speex codes 160 samples at a time, so this is 8000 / 160 = 50 frames of 20 ms each.
constexpr int kFramesPerSecond = kSampleRate / kSpeexFrameSamples;
constexpr int kFrameBytes = kSpeexFrameSamples * 2;
// The WAV size fields are 32-bit: the RIFF field counts 40 bytes besides the samples.
constexpr qsizetype kMaxWaveFrames = (std::numeric_limits<uint32_t>::max() - 40) / kFrameBytes;
constexpr int kEncoderQuality = 6;

// The CAF header is big-endian.
uint32_t readUint32(QByteArrayView bytes, qsizetype at) {
    return qFromBigEndian<uint32_t>(bytes.data() + at);
}
// Neither reader checks bounds: SkipCaffHead first makes sure that 4 bytes exist for the file type
// and 12 for a chunk header.
int64_t readSint64(QByteArrayView bytes, qsizetype at) {
    return qFromBigEndian<int64_t>(bytes.data() + at);
}

// Reads without a length check and returns the number as stored, so call it on outside data only
// after the size test in voiceFileError, and use the result only once the range test has passed.
int frameSizeOf(const QByteArray& data) {
    return qFromLittleEndian<int32_t>(data.constData() + kSpeexFrameSizeOffset);
}

// Why a voice file cannot be decoded, or an empty text when it can. The frame
// size comes from outside, so it is checked before it drives any reading.
QString voiceFileError(const QByteArray& data) {
    if (data.size() <= kSpeexHeaderBytes) {
        return QStringLiteral("voice file refused: %1 bytes, nothing after the %2-byte header")
            .arg(data.size())
            .arg(kSpeexHeaderBytes);
    }
    const int frameSize = frameSizeOf(data);
    // Zero would divide by zero below, and a negative size would move the reading position
    // backwards.
    if (frameSize <= 0 || frameSize > kSpeexMaxFrameBytes) {
        return QStringLiteral("voice file refused: frame size %1 is outside 1..%2")
            .arg(frameSize)
            .arg(kSpeexMaxFrameBytes);
    }
    // Whole frames only: with 28-byte frames, 1410 bytes behind the header give 50 frames and 10
    // bytes that do not count.
    const qsizetype frames = (data.size() - kSpeexHeaderBytes) / frameSize;
    if (frames == 0) {
        return QStringLiteral("voice file refused: %1 bytes after the header, less than one frame of %2")
            .arg(data.size() - kSpeexHeaderBytes)
            .arg(frameSize);
    }
    // Keeps the later cast to 32 bits and the size sums in WriteWAVEHeader from wrapping. With 320
    // bytes a frame the limit is 13421772 frames.
    if (frames > kMaxWaveFrames) {
        return QStringLiteral("voice file refused: %1 frames do not fit a WAV file").arg(frames);
    }
    return QString();
}

// The bound on a clip's decoded length; a setting that is no positive number
// counts as the default.
qint64 maxVoiceSeconds() {
    const QVariant setting =
        UserDefaults::standardUserDefaults().objectForKey(QLatin1String(kVoiceMaxSecondsKey));
    // An absent setting is the ordinary case and takes the default silently; only a present but
    // unusable value is logged.
    if (!setting.isValid()) {
        return kVoiceMaxSecondsDefault;
    }
    bool ok = false;
    const qint64 seconds = setting.toLongLong(&ok);
    if (!ok || seconds <= 0) {
        Log::info(QStringLiteral("setting %1 is no positive number of seconds; %2 s apply")
                      .arg(QLatin1String(kVoiceMaxSecondsKey))
                      .arg(kVoiceMaxSecondsDefault));
        return kVoiceMaxSecondsDefault;
    }
    return seconds;
}

// The three deleters let unique_ptr free the Speex states through the library's own destroy
// functions on every way out.
struct DecoderDeleter {
    void operator()(void* state) const { speex_decoder_destroy(state); }
};
struct EncoderDeleter {
    void operator()(void* state) const { speex_encoder_destroy(state); }
};
struct PreprocessDeleter {
    void operator()(SpeexPreprocessState* state) const { speex_preprocess_state_destroy(state); }
};

// Owns one Speex bit buffer for a scope. Copying is forbidden because two copies would destroy the
// same memory.
class Bits {
public:
    Bits() { speex_bits_init(&bits_); }
    ~Bits() { speex_bits_destroy(&bits_); }
    Bits(const Bits&) = delete;
    Bits& operator=(const Bits&) = delete;
    SpeexBits* get() { return &bits_; }

private:
    SpeexBits bits_;
};

} // namespace

// The result is a complete WAV file with its header, not bare samples.
std::optional<QByteArray> SpeexHandler::DecodeSpeexToPCM(const QByteArray& data) {
    return DecodeSpeexToWAVE(data);
}

// Gives the duration in seconds for display, 0 for a refused file. Values from 58 to 62 are shown
// as a full minute, so 58.4 becomes 60 while 57.9 stays as it is.
float SpeexHandler::getPlayerTime(const QByteArray& data) {
    if (const QString error = voiceFileError(data); !error.isEmpty()) {
        Log::info(error);
        return 0;
    }
    const float seconds = CalculatePlayTime(data, frameSizeOf(data));
    return seconds >= 58 && seconds <= 62 ? 60 : seconds;
}

// Besides bare samples this also takes a CAF recording, whose header is skipped. The channels and
// sample width come from the arguments, never from that header.
std::optional<QByteArray> SpeexHandler::EncodePCMToSpeex(const QByteArray& data, int channels,
                                                         int bitsPerSample) {
    return EncodeWAVEToSpeex(data, channels, bitsPerSample);
}

std::optional<QByteArray> DecodeSpeexToWAVE(const QByteArray& data) {
    if (data.isNull()) {
        Log::info(QStringLiteral("data is nil..."));
        return std::nullopt;
    }
    if (const QString error = voiceFileError(data); !error.isEmpty()) {
        Log::info(error);
        return std::nullopt;
    }
    const int frameSize = frameSizeOf(data);
    // Bytes left behind the last whole frame are not a frame and are ignored.
    const qsizetype frames = (data.size() - kSpeexHeaderBytes) / frameSize;
    const qint64 maxSeconds = maxVoiceSeconds();
    // Compared in frames, before the output is allocated, since a small file can decode to a much
    // larger one. With a limit of 60 s, 3000 frames pass and 3001 are refused, though the log
    // rounds both to 60 s.
    if (qint64(frames) > maxSeconds * kFramesPerSecond) {
        Log::info(QStringLiteral("voice file refused: %1 s of audio, more than the %2 s allowed")
                      .arg(frames / kFramesPerSecond)
                      .arg(maxSeconds));
        return std::nullopt;
    }

    // One decoder serves the whole clip: Speex predicts each frame from the ones before, so frames
    // must be decoded in order with the same state.
    std::unique_ptr<void, DecoderDeleter> decoder(speex_decoder_init(&speex_nb_mode));
    int enhance = 1;
    speex_decoder_ctl(decoder.get(), SPEEX_SET_ENH, &enhance);
    Bits bits;

    QByteArray wave;
    wave.reserve(kWaveHeaderBytes + frames * kFrameBytes);
    WriteWAVEHeader(wave, static_cast<uint32_t>(frames));
    // Growing the array keeps the header just written and makes room for the samples, which the
    // loop fills through a raw pointer. The array must not be resized again while that pointer is
    // in use.
    wave.resize(kWaveHeaderBytes + frames * kFrameBytes);
    char* out = wave.data() + kWaveHeaderBytes;
    const char* in = data.constData() + kSpeexHeaderBytes;
    for (qsizetype i = 0; i < frames; ++i, in += frameSize, out += kFrameBytes) {
        // A corrupt frame leaves the samples untouched: it plays as silence.
        int16_t samples[kSpeexFrameSamples] = {};
        // Replaces the previous frame's bits, so no reset is needed between frames.
        speex_bits_read_from(bits.get(), in, frameSize);
        speex_decode_int(decoder.get(), bits.get(), samples);
        // WAV samples are little-endian whatever the byte order of the machine.
        qToLittleEndian<int16_t>(samples, kSpeexFrameSamples, out);
    }
    return wave;
}

// Appends the header for mono 16-bit audio at 8000 Hz. The caller must keep frames within
// kMaxWaveFrames, or the 32-bit sizes wrap.
void WriteWAVEHeader(QByteArray& out, uint32_t frames) {
    const uint32_t dataBytes = frames * kFrameBytes;
    const auto u32 = [&out](uint32_t value) {
        char bytes[4];
        qToLittleEndian(value, bytes);
        out.append(bytes, 4);
    };
    const auto u16 = [&out](uint16_t value) {
        char bytes[2];
        qToLittleEndian(value, bytes);
        out.append(bytes, 2);
    };
    out.append("RIFF", 4);
    // The 40 bytes are "WAVE" (4), the format chunk with its 8-byte head (28) and the head of the
    // data chunk (8). One second of 50 frames is 16000 sample bytes, so the field holds 16040.
    u32(40 + dataBytes);
    out.append("WAVE", 4);
    out.append("fmt ", 4);
    // The format block carries 4 extra zero bytes, so it is 20 bytes, not 16.
    u32(20);
    u16(1); // PCM
    u16(1); // channels
    u32(kSampleRate);
    u32(kSampleRate * 2); // bytes per second
    u16(2);               // bytes per sample frame
    u16(16);              // bits per sample
    u32(0);               // extra bytes of the format block
    out.append("data", 4);
    u32(dataBytes);
}

// Seconds are the bytes behind the header divided by the bytes per second: 2800 bytes in 28-byte
// frames give 2800 / (28 * 50) = 2. Unlike the decoder, it counts an incomplete last frame as a
// fraction.
float CalculatePlayTime(const QByteArray& data, int frameSize) {
    if (frameSize <= 0 || data.size() < kSpeexHeaderBytes) {
        return 0;
    }
    return static_cast<float>(static_cast<double>(data.size() - kSpeexHeaderBytes) /
                              (static_cast<double>(frameSize) * kFramesPerSecond));
}

std::optional<QByteArray> EncodeWAVEToSpeex(const QByteArray& data, int channels, int bitsPerSample) {
    if (data.isNull()) {
        Log::info(QStringLiteral("data is nil..."));
        return std::nullopt;
    }
    // Anything but a CAF file of the expected shape is taken as raw samples.
    const qsizetype offset = SkipCaffHead(data);
    // Covers empty input as well as a CAF file that ends right after its data chunk head.
    if (offset >= data.size()) {
        return std::nullopt;
    }
    return EncodePCMToRawSpeex(QByteArrayView(data).sliced(offset), channels, bitsPerSample);
}

// Returns the offset just behind the head of the "data" chunk, or 0 when the layout differs, which
// makes the caller encode from the first byte. The chunks must come exactly as desc, free, data.
// With sizes 32 and 100 for the first two, the offset is 8 + 12 + 32 + 12 + 100 + 12 = 176.
qsizetype SkipCaffHead(QByteArrayView bytes) {
    if (bytes.size() < 4 || readUint32(bytes, 0) != 0x63616666 /* "caff" */) {
        return 0;
    }
    qsizetype at = 8; // type, version, flags
    for (const QByteArrayView type : {"desc", "free", "data"}) {
        // Every chunk head is a 4-byte type and an 8-byte size. The length test comes first
        // because sliced needs those bytes to exist.
        if (bytes.size() - at < 12 || bytes.sliced(at, 4) != type) {
            return 0;
        }
        const auto size = static_cast<uint32_t>(readSint64(bytes, at + 4));
        if (size == 0) {
            return 0;
        }
        at += 12;
        if (type == "data") {
            return at;
        }
        // Makes sure the chunk lies wholly inside the input, so the position never passes the end
        // and the next subtraction stays non-negative.
        if (bytes.size() - at < size) {
            return 0;
        }
        at += size;
    }
    return 0;
}

// Encodes samples to a Speex file: one header, then frames of equal size with no separators.
// Samples at the end that do not fill a frame are dropped.
std::optional<QByteArray> EncodePCMToRawSpeex(QByteArrayView samples, int channels, int bitsPerSample) {
    if ((channels != 1 && channels != 2) || (bitsPerSample != 8 && bitsPerSample != 16)) {
        Log::info(QStringLiteral("voice encoder: %1 channels of %2 bits are not supported")
                      .arg(channels)
                      .arg(bitsPerSample));
        return std::nullopt;
    }
    std::unique_ptr<void, EncoderDeleter> encoder(speex_encoder_init(&speex_nb_mode));
    int quality = kEncoderQuality;
    speex_encoder_ctl(encoder.get(), SPEEX_SET_QUALITY, &quality);
    std::unique_ptr<SpeexPreprocessState, PreprocessDeleter> preprocess(
        speex_preprocess_state_init(kSpeexFrameSamples, kSampleRate));
    Bits bits;

    QByteArray frames;
    // The input bytes for one frame: 16-bit stereo takes 2 * 160 * 2 = 640. ReadPCMFrameData
    // returns the same product, so the loop condition covers exactly what it reads.
    const qsizetype inputFrame = qsizetype(bitsPerSample / 8) * kSpeexFrameSamples * channels;
    for (qsizetype at = 0; samples.size() - at >= inputFrame;) {
        int16_t pcm[kSpeexFrameSamples];
        at += ReadPCMFrameData(pcm, samples.data() + at, channels, bitsPerSample);
        // Works on the samples in place and adapts from frame to frame, so it has to run before
        // encoding and in recording order.
        speex_preprocess_run(preprocess.get(), pcm);
        // The encoder appends to the buffer; without the reset each packet would also contain the
        // frames before it.
        speex_bits_reset(bits.get());
        speex_encode_int(encoder.get(), pcm, bits.get());
        char packed[kSpeexMaxFrameBytes];
        frames.append(packed, speex_bits_write(bits.get(), packed, kSpeexMaxFrameBytes));
    }

    SpeexHeader header;
    // The header names one channel whatever the input had, since stereo was already mixed down.
    speex_init_header(&header, kSampleRate, 1, &speex_nb_mode);
    // At a fixed quality every frame packs to the same size, so the last one names them all.
    header.reserved1 = speex_bits_nbytes(bits.get());
    int packetSize = 0;
    char* packet = speex_header_to_packet(&header, &packetSize);
    QByteArray file(packet, packetSize);
    // The library allocated the packet, so it must free it, and only after the byte array has
    // taken its copy.
    speex_header_free(packet);
    file.append(frames);
    return file;
}

qsizetype ReadPCMFrameData(int16_t* output, const char* input, int channels, int bitsPerSample) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(input);
    for (int i = 0; i < kSpeexFrameSamples; ++i) {
        if (bitsPerSample == 8 && channels == 1) {
            output[i] = static_cast<int16_t>(bytes[i] * 128);
        } else if (bitsPerSample == 8) {
            output[i] = static_cast<int16_t>((bytes[2 * i] + bytes[2 * i + 1]) / 2 * 128);
        } else if (channels == 1) {
            output[i] = qFromLittleEndian<int16_t>(input + 2 * i);
        } else {
            // The sum is formed in int because two 16-bit samples can exceed their own range:
            // 30000 + 31000 = 61000, which halves to 30500 and fits again.
            const int left = qFromLittleEndian<int16_t>(input + 4 * i);
            const int right = qFromLittleEndian<int16_t>(input + 4 * i + 2);
            output[i] = static_cast<int16_t>((left + right) / 2);
        }
    }
    return qsizetype(bitsPerSample / 8) * kSpeexFrameSamples * channels;
}
