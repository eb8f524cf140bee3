// Decoding speed of voice clips: a 60-second clip made by our encoder from
// speech-like synthetic audio is decoded to a WAV file. The ratio is the
// clip's audio time over the decode time (CPU time, steadier than wall time on
// a busy machine); the target is the least ratio we accept, so that decoding a
// minute-long clip on tap takes at most 60 ms.
#include "BenchRun.h"

#include "ExternalLib/SpeexHandler/SpeexHandler.h"

#include <benchmark/benchmark.h>

#include <QtEndian>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>

namespace {

const double clipSeconds = benchrun::pick(60.0, 5.0);

// Voiced syllables with a wandering pitch over a little noise.
QByteArray speechLikeSamples() {
    std::mt19937 random(5);
    std::normal_distribution<double> noise(0, 300);
    QByteArray bytes;
    double phase = 0;
    for (int i = 0; i < int(clipSeconds * 8000); ++i) {
        const double t = i / 8000.0;
        const double pitch = 160 + 60 * std::sin(2 * std::numbers::pi * 0.7 * t);
        phase += 2 * std::numbers::pi * pitch / 8000;
        const double envelope = std::max(0.0, std::sin(2 * std::numbers::pi * 2.5 * t));
        const double voiced = std::sin(phase) + 0.5 * std::sin(2 * phase) + 0.25 * std::sin(3 * phase);
        char le[2];
        qToLittleEndian(static_cast<int16_t>(6000 * envelope * voiced + noise(random)), le);
        bytes.append(le, 2);
    }
    return bytes;
}

const QByteArray& clip() {
    static const QByteArray file = SpeexHandler::EncodePCMToSpeex(speechLikeSamples(), 1, 16).value();
    return file;
}

void BM_DecodeMinuteClip(benchmark::State& state) {
    for (auto _ : state) {
        std::optional<QByteArray> wave = SpeexHandler::DecodeSpeexToPCM(clip());
        benchmark::DoNotOptimize(wave);
    }
}

BENCHMARK(BM_DecodeMinuteClip)->MinTime(benchrun::minTime(1.0));

class RecordingReporter : public benchmark::ConsoleReporter {
public:
    // Without colour codes, so the RESULT lines printed after the table start their lines cleanly.
    RecordingReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            seconds = run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
    }
    double seconds = 0;
};

} // namespace

int main(int argc, char** argv) {
    const std::optional<QByteArray> wave = SpeexHandler::DecodeSpeexToPCM(clip());
    if (!wave || wave->size() != kWaveHeaderBytes + qsizetype(clipSeconds * 50) * 320) {
        std::fprintf(stderr, "the minute clip does not decode to a minute of audio\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("RESULT voice_decode ratio=%.1f target=1000\n",
                reporter.seconds > 0 ? clipSeconds / reporter.seconds : 0.0);
    return 0;
}
