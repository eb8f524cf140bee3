// The voice clip codec: clips made by the real speex encoder from synthetic
// audio, decoded back to WAV; the WAV header; the play time; the CAF reader;
// and voice files whose headers must be refused.
#include "ExternalLib/SpeexHandler/SpeexHandler.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/log/Log.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QTemporaryDir>
#include <QtEndian>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <random>

namespace {

// Decoding reads its length bound from the settings: they live in a folder of the test's own.
class SettingsInTemporaryFolder : public ::testing::Environment {
public:
    void SetUp() override {
        folder_ = std::make_unique<QTemporaryDir>();
        UserDefaults::setStandardPath(folder_->filePath(QStringLiteral("UserDefaults.ini")));
    }

private:
    std::unique_ptr<QTemporaryDir> folder_;
};
[[maybe_unused]] ::testing::Environment* const settingsFolder =
    ::testing::AddGlobalTestEnvironment(new SettingsInTemporaryFolder);

int32_t le32(const QByteArray& data, qsizetype at) {
    return qFromLittleEndian<int32_t>(data.constData() + at);
}
int16_t le16(const QByteArray& data, qsizetype at) {
    return qFromLittleEndian<int16_t>(data.constData() + at);
}

void putLe32(QByteArray& data, qsizetype at, int32_t value) {
    qToLittleEndian(value, data.data() + at);
}

// Speech-like mono samples: a tone whose loudness rises and falls like
// syllables, so the encoder's noise suppression keeps it.
std::vector<int16_t> syllables(double seconds, double frequency) {
    std::vector<int16_t> samples(static_cast<size_t>(seconds * 8000));
    for (size_t i = 0; i < samples.size(); ++i) {
        const double t = static_cast<double>(i) / 8000;
        const double envelope = 0.55 + 0.45 * std::sin(2 * std::numbers::pi * 3 * t);
        samples[i] = static_cast<int16_t>(9000 * envelope * std::sin(2 * std::numbers::pi * frequency * t));
    }
    return samples;
}

QByteArray pcm16(const std::vector<int16_t>& samples, int channels = 1) {
    QByteArray bytes;
    for (const int16_t sample : samples) {
        for (int c = 0; c < channels; ++c) {
            char le[2];
            qToLittleEndian(sample, le);
            bytes.append(le, 2);
        }
    }
    return bytes;
}

QByteArray pcm8(const std::vector<int16_t>& samples, int channels = 1) {
    QByteArray bytes;
    for (const int16_t sample : samples) {
        for (int c = 0; c < channels; ++c) {
            bytes.append(static_cast<char>(128 + sample / 256));
        }
    }
    return bytes;
}

// A voice file with an all-zero header except the frame size, and the given frame bytes.
QByteArray voiceFile(int32_t frameSize, const QByteArray& frames) {
    QByteArray file(kSpeexHeaderBytes, '\0');
    putLe32(file, kSpeexFrameSizeOffset, frameSize);
    return file + frames;
}

QByteArray randomBytes(qsizetype size, unsigned seed) {
    std::mt19937 random(seed);
    QByteArray bytes(size, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(random());
    }
    return bytes;
}

// Zero crossings per second of 16-bit WAV samples from the given time on.
double crossingsPerSecond(const QByteArray& wave, double fromSeconds) {
    const qsizetype first = kWaveHeaderBytes + 2 * static_cast<qsizetype>(fromSeconds * 8000);
    int crossings = 0;
    for (qsizetype at = first + 2; at < wave.size(); at += 2) {
        crossings += (le16(wave, at - 2) < 0) != (le16(wave, at) < 0);
    }
    return crossings / (static_cast<double>(wave.size() - first) / 16000);
}

double rms(const QByteArray& wave) {
    double sum = 0;
    for (qsizetype at = kWaveHeaderBytes; at < wave.size(); at += 2) {
        sum += std::pow(le16(wave, at), 2);
    }
    return std::sqrt(sum / static_cast<double>((wave.size() - kWaveHeaderBytes) / 2));
}

// Collects the log lines written while it lives.
class LogLines {
public:
    LogLines() {
        Log::setSink([this](const QString& line) { lines_ << line; });
    }
    ~LogLines() { Log::setSink(nullptr); }
    QString all() const { return lines_.join('\n'); }

private:
    QStringList lines_;
};

QByteArray encode(const QByteArray& data, int channels = 1, int bits = 16) {
    const std::optional<QByteArray> file = SpeexHandler::EncodePCMToSpeex(data, channels, bits);
    return file.value_or(QByteArray());
}

} // namespace

TEST(VoiceEncode, writesTheLibraryHeaderWithTheFrameSizeAndEqualFrames) {
    const QByteArray file = encode(pcm16(syllables(1.0, 500)));
    ASSERT_GT(file.size(), kSpeexHeaderBytes);
    EXPECT_EQ(file.left(8), QByteArray("Speex   "));
    struct Field {
        int offset;
        int32_t value;
    };
    for (const Field& field :
         {Field{28, 1}, Field{32, 80}, Field{36, 8000}, Field{40, 0}, Field{44, 4}, Field{48, 1},
          Field{52, -1}, Field{56, 160}, Field{60, 0}, Field{64, 0}, Field{68, 0}, Field{76, 0}}) {
        EXPECT_EQ(le32(file, field.offset), field.value) << "offset " << field.offset;
    }
    // Quality 6 narrowband is 11 kbit/s: 220 bits, 28 bytes, per 20 ms frame.
    const int32_t frameSize = le32(file, kSpeexFrameSizeOffset);
    EXPECT_EQ(frameSize, 28);
    EXPECT_EQ(file.size(), kSpeexHeaderBytes + 50 * frameSize);
}

TEST(VoiceDecode, encodedClipComesBackWithItsLengthPitchAndPlayTime) {
    const QByteArray file = encode(pcm16(syllables(3.0, 500)));
    const std::optional<QByteArray> wave = SpeexHandler::DecodeSpeexToPCM(file);
    ASSERT_TRUE(wave.has_value());
    EXPECT_EQ(wave->size(), kWaveHeaderBytes + 150 * 320);
    EXPECT_FLOAT_EQ(SpeexHandler::getPlayerTime(file), 3.0f);
    // A 500 Hz tone crosses zero 1000 times a second; the codec keeps the pitch
    // and most of the loudness (the input's RMS is about 4500).
    EXPECT_NEAR(crossingsPerSecond(*wave, 0.5), 1000, 50);
    EXPECT_GT(rms(*wave), 2000);
}

TEST(VoiceDecode, waveHeaderFieldsDescribeTheDecodedFrames) {
    const QByteArray file = encode(pcm16(syllables(1.0, 300)));
    const std::optional<QByteArray> wave = SpeexHandler::DecodeSpeexToPCM(file);
    ASSERT_TRUE(wave.has_value());
    ASSERT_EQ(wave->size(), 48 + 16000);
    EXPECT_EQ(wave->mid(0, 4), QByteArray("RIFF"));
    EXPECT_EQ(le32(*wave, 4), 16040);
    EXPECT_EQ(wave->mid(8, 4), QByteArray("WAVE"));
    EXPECT_EQ(wave->mid(12, 4), QByteArray("fmt "));
    EXPECT_EQ(le32(*wave, 16), 20);
    EXPECT_EQ(le16(*wave, 20), 1);
    EXPECT_EQ(le16(*wave, 22), 1);
    EXPECT_EQ(le32(*wave, 24), 8000);
    EXPECT_EQ(le32(*wave, 28), 16000);
    EXPECT_EQ(le16(*wave, 32), 2);
    EXPECT_EQ(le16(*wave, 34), 16);
    EXPECT_EQ(le32(*wave, 36), 0);
    EXPECT_EQ(wave->mid(40, 4), QByteArray("data"));
    EXPECT_EQ(le32(*wave, 44), 16000);

    QByteArray empty;
    WriteWAVEHeader(empty, 0);
    EXPECT_EQ(empty.size(), 48);
    EXPECT_EQ(le32(empty, 4), 40);
    EXPECT_EQ(le32(empty, 44), 0);
}

TEST(VoiceDecode, readsOnlyTheFrameSizeFromTheHeaderAndIgnoresAPartFrame) {
    const QByteArray file = encode(pcm16(syllables(1.0, 400)));
    const std::optional<QByteArray> wave = SpeexHandler::DecodeSpeexToPCM(file);
    ASSERT_TRUE(wave.has_value());

    // Every other header field zeroed, or wrong (wideband, stereo, 16 kHz).
    QByteArray zeroed = voiceFile(le32(file, kSpeexFrameSizeOffset), file.mid(kSpeexHeaderBytes));
    EXPECT_EQ(SpeexHandler::DecodeSpeexToPCM(zeroed), wave);
    QByteArray wrong = file;
    putLe32(wrong, 36, 16000);
    putLe32(wrong, 40, 1);
    putLe32(wrong, 48, 2);
    putLe32(wrong, 56, 320);
    EXPECT_EQ(SpeexHandler::DecodeSpeexToPCM(wrong), wave);

    // 27 bytes behind the last whole frame of 28 are not a frame.
    const QByteArray trailing = file + randomBytes(27, 3);
    EXPECT_EQ(SpeexHandler::DecodeSpeexToPCM(trailing), wave);
}

TEST(VoiceDecode, corruptFramesDecodeToTheirFullLength) {
    for (const int32_t frameSize : {1, 7, 38, kSpeexMaxFrameBytes}) {
        const QByteArray file = voiceFile(frameSize, randomBytes(frameSize * 40 + frameSize / 2, 9));
        const std::optional<QByteArray> wave = SpeexHandler::DecodeSpeexToPCM(file);
        ASSERT_TRUE(wave.has_value()) << frameSize;
        EXPECT_EQ(wave->size(), kWaveHeaderBytes + 40 * 320) << frameSize;
        EXPECT_EQ(le32(*wave, 44), 40 * 320) << frameSize;
    }
}

TEST(VoiceDecode, refusesHeadersThatDoNotDescribeWholeFrames) {
    constexpr qsizetype tooManyFrames = (std::numeric_limits<uint32_t>::max() - 40) / 320 + 1;
    struct Case {
        const char* name;
        QByteArray file;
        const char* reason;
    };
    const Case cases[] = {
        {"no data", QByteArray(), "data is nil..."},
        {"empty", QByteArray(""), "0 bytes, nothing after the 80-byte header"},
        {"shorter than the header", QByteArray(79, 'x'), "79 bytes, nothing after"},
        {"header only", voiceFile(38, {}), "80 bytes, nothing after"},
        {"frame size zero", voiceFile(0, QByteArray(100, 'x')), "frame size 0 is outside 1..200"},
        {"negative frame size", voiceFile(-38, QByteArray(100, 'x')), "frame size -38 is outside"},
        {"smallest frame size", voiceFile(std::numeric_limits<int32_t>::min(), QByteArray(100, 'x')),
         "frame size -2147483648 is outside"},
        {"oversized frame", voiceFile(201, QByteArray(402, 'x')), "frame size 201 is outside"},
        {"largest frame size", voiceFile(std::numeric_limits<int32_t>::max(), QByteArray(100, 'x')),
         "frame size 2147483647 is outside"},
        {"less than one frame", voiceFile(38, QByteArray(37, 'x')),
         "37 bytes after the header, less than one frame of 38"},
        {"less than one large frame", voiceFile(200, QByteArray(199, 'x')), "less than one frame of 200"},
        {"more frames than a WAV holds", voiceFile(1, QByteArray(tooManyFrames, '\0')),
         "13421773 frames do not fit a WAV file"},
    };
    for (const Case& c : cases) {
        LogLines log;
        EXPECT_FALSE(SpeexHandler::DecodeSpeexToPCM(c.file).has_value()) << c.name;
        EXPECT_TRUE(log.all().contains(QLatin1String(c.reason))) << c.name << ": " << log.all().toStdString();
        EXPECT_EQ(SpeexHandler::getPlayerTime(c.file), 0.0f) << c.name;
    }
}

TEST(VoiceDecode, refusesClipsThatWouldDecodeToMoreAudioThanTheSettingAllows) {
    auto& defaults = UserDefaults::standardUserDefaults();
    struct Case {
        const char* name;
        QVariant setting; // invalid: not set
        int frameSize;
        qsizetype bytes;
        bool decoded;
    };
    // One-byte frames: 50 bytes a second of audio, 320 bytes of WAV for each.
    const Case cases[] = {
        {"default 10 minutes, exactly", QVariant(), 1, 600 * 50, true},
        {"default 10 minutes, one frame more", QVariant(), 1, 600 * 50 + 1, false},
        {"4 MB of one-byte frames", QVariant(), 1, 4 * 1024 * 1024, false},
        {"setting of 2 s", QVariant(qint64(2)), 38, 2 * 50 * 38, true},
        {"setting of 2 s, longer clip", QVariant(qint64(2)), 38, 3 * 50 * 38, false},
        {"unreadable setting counts as the default", QVariant(QStringLiteral("lots")), 1, 600 * 50, true},
        {"negative setting counts as the default", QVariant(qint64(-5)), 1, 600 * 50 + 1, false},
    };
    for (const Case& c : cases) {
        if (c.setting.isValid()) {
            defaults.setObject(QLatin1String(kVoiceMaxSecondsKey), c.setting);
        } else {
            defaults.removeObjectForKey(QLatin1String(kVoiceMaxSecondsKey));
        }
        LogLines log;
        const auto wave = SpeexHandler::DecodeSpeexToPCM(voiceFile(c.frameSize, QByteArray(c.bytes, '\0')));
        EXPECT_EQ(wave.has_value(), c.decoded) << c.name;
        if (!c.decoded) {
            EXPECT_TRUE(log.all().contains(QLatin1String("more than the"))) << c.name;
        }
    }
    defaults.removeObjectForKey(QLatin1String(kVoiceMaxSecondsKey));
}

TEST(VoicePlayTime, roundsAboutAMinuteToSixtySeconds) {
    struct Case {
        double seconds;
        float reported;
    };
    for (const Case c : {Case{1.0, 1.0f}, Case{57.9, 57.9f}, Case{58.0, 60}, Case{59.3, 60}, Case{62.0, 60},
                         Case{62.1, 62.1f}}) {
        // 38-byte frames, 50 a second.
        const QByteArray file = voiceFile(38, QByteArray(std::llround(c.seconds * 1900), '\0'));
        EXPECT_FLOAT_EQ(SpeexHandler::getPlayerTime(file), c.reported) << c.seconds;
        EXPECT_FLOAT_EQ(CalculatePlayTime(file, 38), static_cast<float>(c.seconds)) << c.seconds;
    }
    EXPECT_EQ(CalculatePlayTime(voiceFile(0, QByteArray(100, 'x')), 0), 0.0f);
    EXPECT_EQ(CalculatePlayTime(QByteArray(40, 'x'), 38), 0.0f);
    // Frame sizes from outside would overflow 32 bits once multiplied by 50.
    EXPECT_GT(CalculatePlayTime(voiceFile(0, QByteArray(100, 'x')), std::numeric_limits<int>::max()), 0.0f);
}

TEST(VoiceEncode, takesEightAndSixteenBitMonoAndStereo) {
    const std::vector<int16_t> samples = syllables(1.0, 500);
    const QByteArray mono = encode(pcm16(samples));
    struct Case {
        const char* name;
        QByteArray input;
        int channels;
        int bits;
    };
    // Each input has half a frame more than 50 frames; the part frame is dropped.
    const std::vector<int16_t> extra(80, 1000);
    std::vector<int16_t> longer = samples;
    longer.insert(longer.end(), extra.begin(), extra.end());
    const Case cases[] = {
        {"16-bit mono", pcm16(longer), 1, 16},
        {"16-bit stereo", pcm16(longer, 2), 2, 16},
        {"8-bit mono", pcm8(longer), 1, 8},
        {"8-bit stereo", pcm8(longer, 2), 2, 8},
    };
    for (const Case& c : cases) {
        const QByteArray file = encode(c.input, c.channels, c.bits);
        ASSERT_EQ(file.size(), kSpeexHeaderBytes + 50 * 28) << c.name;
        const std::optional<QByteArray> wave = SpeexHandler::DecodeSpeexToPCM(file);
        ASSERT_TRUE(wave.has_value()) << c.name;
        EXPECT_EQ(wave->size(), kWaveHeaderBytes + 50 * 320) << c.name;
    }
    // Stereo with both sides alike averages to the mono signal.
    EXPECT_EQ(encode(pcm16(samples, 2), 2, 16), mono);
}

TEST(VoiceEncode, refusesMissingDataAndUnsupportedLayouts) {
    const QByteArray input = pcm16(syllables(0.2, 500));
    struct Case {
        int channels;
        int bits;
    };
    for (const Case c : {Case{0, 16}, Case{3, 16}, Case{1, 24}, Case{2, 12}, Case{1, 0}}) {
        LogLines log;
        EXPECT_FALSE(SpeexHandler::EncodePCMToSpeex(input, c.channels, c.bits).has_value())
            << c.channels << " " << c.bits;
        EXPECT_TRUE(log.all().contains(QLatin1String("not supported")));
    }
    LogLines log;
    EXPECT_FALSE(SpeexHandler::EncodePCMToSpeex(QByteArray(), 1, 16).has_value());
    EXPECT_TRUE(log.all().contains(QLatin1String("data is nil...")));
    EXPECT_FALSE(SpeexHandler::EncodePCMToSpeex(QByteArray(""), 1, 16).has_value());
}

TEST(VoiceEncode, shortInputGivesAHeaderWithoutFrames) {
    const QByteArray file = encode(QByteArray(319, '\x10'));
    ASSERT_EQ(file.size(), kSpeexHeaderBytes);
    EXPECT_EQ(le32(file, kSpeexFrameSizeOffset), 0);
    EXPECT_FALSE(SpeexHandler::DecodeSpeexToPCM(file).has_value());
}

TEST(VoiceEncode, readsEachSampleLayout) {
    struct Case {
        const char* name;
        QByteArray frame;
        int channels;
        int bits;
        int16_t first;
        int16_t second;
    };
    const auto repeat = [](QByteArray pair, int samples) { return pair.repeated(samples / 2); };
    const Case cases[] = {
        // 8-bit bytes are unsigned and scaled by 128.
        {"8-bit mono", repeat(QByteArray("\xff\x00", 2), 160), 1, 8, 32640, 0},
        {"8-bit stereo", repeat(QByteArray("\xff\x01\x03\x04", 4), 160), 2, 8, 128 * 128, 3 * 128},
        {"16-bit mono", repeat(QByteArray("\x00\x80\xff\x7f", 4), 160), 1, 16, -32768, 32767},
        // (-32768 + 32767) / 2 and (-3 + 2) / 2, both towards zero.
        {"16-bit stereo", repeat(QByteArray("\x00\x80\xff\x7f\xfd\xff\x02\x00", 8), 160), 2, 16, 0, 0},
        {"16-bit stereo, one side", repeat(QByteArray("\x10\x00\x00\x00\x00\x00\xf0\xff", 8), 160), 2, 16, 8,
         -8},
    };
    for (const Case& c : cases) {
        int16_t samples[160];
        EXPECT_EQ(ReadPCMFrameData(samples, c.frame.constData(), c.channels, c.bits), c.frame.size())
            << c.name;
        EXPECT_EQ(samples[0], c.first) << c.name;
        EXPECT_EQ(samples[1], c.second) << c.name;
        EXPECT_EQ(samples[158], c.first) << c.name;
        EXPECT_EQ(samples[159], c.second) << c.name;
    }
}

namespace {

QByteArray chunk(const char* type, int64_t size, const QByteArray& contents) {
    char be[8];
    qToBigEndian(size, be);
    return QByteArray(type, 4) + QByteArray(be, 8) + contents;
}

QByteArray caff(const QByteArray& chunks) {
    return QByteArray("caff\x00\x01\x00\x00", 8) + chunks;
}

} // namespace

TEST(VoiceEncode, findsTheAudioOfACafFile) {
    const QByteArray audio = pcm16(syllables(0.5, 500));
    const QByteArray desc = chunk("desc", 32, QByteArray(32, '\x01'));
    const QByteArray free = chunk("free", 4, QByteArray(4, '\0'));
    const QByteArray data = chunk("data", audio.size(), audio);
    struct Case {
        const char* name;
        QByteArray bytes;
        qsizetype offset;
    };
    const Case cases[] = {
        {"whole file", caff(desc + free + data), 8 + 44 + 16 + 12},
        {"not a caf file", audio, 0},
        {"wrong magic", QByteArray("CAFF") + caff(desc + free + data).mid(4), 0},
        {"chunks out of order", caff(free + desc + data), 0},
        {"missing free chunk", caff(desc + data), 0},
        {"empty desc chunk", caff(chunk("desc", 0, {}) + free + data), 0},
        // Only the low 32 bits of a size count.
        {"size of 2^32", caff(chunk("desc", int64_t(1) << 32, {}) + free + data), 0},
        {"desc past the end", caff(chunk("desc", 1000000, QByteArray(32, '\x01'))), 0},
        {"cut in a chunk header", caff(desc + free + data).left(8 + 44 + 16 + 6), 0},
        {"empty data chunk", caff(desc + free + chunk("data", 0, audio)), 0},
        {"magic only", QByteArray("caff"), 0},
        {"empty", QByteArray(), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SkipCaffHead(c.bytes), c.offset) << c.name;
    }

    // The CAF head is skipped, so the clip is that of the bare samples.
    EXPECT_EQ(encode(caff(desc + free + data)), encode(audio));
    // A data chunk with nothing behind its header gives no clip.
    EXPECT_FALSE(
        SpeexHandler::EncodePCMToSpeex(caff(desc + free + chunk("data", 10, {})), 1, 16).has_value());
}
