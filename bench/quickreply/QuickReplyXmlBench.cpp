// Reading a quick-reply document of the older format: the time per message of a
// document of 8 000 messages against that of one of 1 000, in the same run. A
// reader that takes the same time for each message keeps the ratio near 1; one
// that copies what it has read for every message falls with the document's length.
#include "Utility/QuickReplyXmlParser.h"

#include "BenchRun.h"
#include "RecordingReporter.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QVariantList>

#include <cstdio>

namespace {

constexpr int kShort = 1000;
constexpr int kLong = 8000;

// One group holding all the messages, each with a code and a phrase.
QByteArray document(int messages) {
    QByteArray xml = "<root><FastReplyGroup name=\"常用\">";
    for (int i = 0; i < messages; ++i) {
        xml += "<message code=\"" + QByteArray::number(i) + "\">您好，第" + QByteArray::number(i) +
               "条快捷短语</message>";
    }
    return xml + "</FastReplyGroup></root>";
}

void BM_ReadDocument(benchmark::State& state) {
    const QByteArray xml = document(int(state.range(0)));
    for (auto _ : state) {
        QVariantList groups;
        const bool read = QuickReplyXmlParser::parse(xml, groups);
        benchmark::DoNotOptimize(read);
        benchmark::DoNotOptimize(groups);
    }
}

BENCHMARK(BM_ReadDocument)->Arg(kShort)->Arg(kLong)->MinTime(benchrun::minTime(0.5));

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double shortDocument = reporter.times["BM_ReadDocument/" + std::to_string(kShort)] / kShort;
    const double longDocument = reporter.times["BM_ReadDocument/" + std::to_string(kLong)] / kLong;
    // Target: a message of the long document may cost up to twice one of the short document.
    std::printf("RESULT quick_reply_xml_read ratio=%.3f target=0.5\n",
                longDocument > 0 ? shortDocument / longDocument : 0.0);
    return 0;
}
