// Cost of the face text codec and of the chat time labels, each against a
// plain baseline measured in the same run on the same inputs:
//   face_to_display  FaceHelper::coverMsgToAttr      vs a deep copy of each text
//   face_to_message  getSendStrWithEmotionAttStr     vs a deep copy of each text
//   date_label       dateToStringDateTime            vs one icu::SimpleDateFormat::format per date
// Each ratio is baseline time / our time, so higher is better; the target is
// the least ratio we accept.
#include "Utility/FaceHelper.h"
#include "Utility/NSDate_Extensions.h"
#include "platform/dispatch/ManualClock.h"

#include "BenchRun.h"
#include "RecordingReporter.h"

#include <benchmark/benchmark.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <QGuiApplication>
#include <QStringList>
#include <QTextDocument>
#include <QTimeZone>

#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int inputCount = 2000;

// Chat-like texts: Chinese and Latin words with a face code now and then.
QStringList makeMessages() {
    const FaceHelper& faces = FaceHelper::sharedFaceHelper();
    const QStringList words = {QStringLiteral("你好"),   QStringLiteral("请问"), QStringLiteral("这个"),
                               QStringLiteral("有货吗"), QStringLiteral("ok"),   QStringLiteral("thanks"),
                               QStringLiteral("发货"),   QStringLiteral("#E-"),  QStringLiteral("123")};
    std::mt19937 random(7);
    QStringList messages;
    for (int i = 0; i < inputCount; ++i) {
        QString text;
        const int parts = 2 + static_cast<int>(random() % 12);
        for (int p = 0; p < parts; ++p) {
            text += random() % 4 == 0 ? faces.keys().at(static_cast<qsizetype>(random() % 144))
                                      : words.at(static_cast<qsizetype>(random() % words.size()));
        }
        messages << text;
    }
    return messages;
}

// Instants spread over the last three weeks, so every kind of label occurs.
std::vector<QDateTime> makeDates(const QDateTime& now) {
    std::mt19937 random(11);
    std::vector<QDateTime> dates;
    for (int i = 0; i < inputCount; ++i) {
        dates.push_back(now.addSecs(-static_cast<qint64>(random() % (21 * 86400))));
    }
    return dates;
}

const QStringList& messages() {
    static const QStringList texts = makeMessages();
    return texts;
}

const std::vector<std::unique_ptr<QTextDocument>>& displayed() {
    static const auto documents = [] {
        std::vector<std::unique_ptr<QTextDocument>> list;
        for (const QString& text : messages()) {
            list.push_back(FaceHelper::sharedFaceHelper().coverMsgToAttr(text, 14));
        }
        return list;
    }();
    return documents;
}

ManualClock& benchClock() {
    static ManualClock manual(QDateTime(QDate(2026, 1, 7), QTime(12, 0), QTimeZone("Asia/Shanghai")));
    return manual;
}

const std::vector<QDateTime>& dates() {
    static const auto list = makeDates(benchClock().now());
    return list;
}

void BM_TextCopy(benchmark::State& state) {
    for (auto _ : state) {
        for (const QString& text : messages()) {
            QString copy(text.constData(), text.size());
            benchmark::DoNotOptimize(copy);
        }
    }
}

void BM_FaceToDisplay(benchmark::State& state) {
    const FaceHelper& faces = FaceHelper::sharedFaceHelper();
    for (auto _ : state) {
        for (const QString& text : messages()) {
            auto document = faces.coverMsgToAttr(text, 14);
            benchmark::DoNotOptimize(document);
        }
    }
}

void BM_FaceToMessage(benchmark::State& state) {
    const FaceHelper& faces = FaceHelper::sharedFaceHelper();
    for (auto _ : state) {
        for (const auto& document : displayed()) {
            QString text = faces.getSendStrWithEmotionAttStr(*document);
            benchmark::DoNotOptimize(text);
        }
    }
}

void BM_IcuFormat(benchmark::State& state) {
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(icu::UnicodeString(u"yyyy-MM-dd HH:mm"), status);
    for (auto _ : state) {
        for (const QDateTime& date : dates()) {
            icu::UnicodeString text;
            format.format(static_cast<UDate>(date.toMSecsSinceEpoch()), text);
            benchmark::DoNotOptimize(text);
        }
    }
}

void BM_DateLabel(benchmark::State& state) {
    for (auto _ : state) {
        for (const QDateTime& date : dates()) {
            QString label = NSDate_Extensions::dateToStringDateTime(date);
            benchmark::DoNotOptimize(label);
        }
    }
}

BENCHMARK(BM_TextCopy)->MinTime(benchrun::minTime(0.3));
BENCHMARK(BM_FaceToDisplay)->MinTime(benchrun::minTime(0.5));
BENCHMARK(BM_FaceToMessage)->MinTime(benchrun::minTime(0.5));
BENCHMARK(BM_IcuFormat)->MinTime(benchrun::minTime(0.3));
BENCHMARK(BM_DateLabel)->MinTime(benchrun::minTime(0.5));

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("Asia/Shanghai"));
    Clock::setInstance(&benchClock());

    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    Clock::setInstance(nullptr);

    const auto ratio = [&](const char* baseline, const char* ours) {
        const double b = reporter.times[baseline];
        const double o = reporter.times[ours];
        return o > 0 ? b / o : 0.0;
    };
    // Targets. A displayed text is a rich-text document, and an empty one alone
    // costs some 35 text copies, so turning a message into one may cost up to
    // 500 copies (a few microseconds a chat row, well inside a frame for a
    // screenful of rows); reading a document back up to 100 copies; a time
    // label, which builds its own calendar in the device zone, up to 10 plain
    // ICU format calls.
    std::printf("RESULT face_to_display ratio=%.5f target=0.002\n", ratio("BM_TextCopy", "BM_FaceToDisplay"));
    std::printf("RESULT face_to_message ratio=%.5f target=0.01\n", ratio("BM_TextCopy", "BM_FaceToMessage"));
    std::printf("RESULT date_label ratio=%.5f target=0.1\n", ratio("BM_IcuFormat", "BM_DateLabel"));
    return 0;
}
