// A customer's 15 MB text with the conversation list on screen, offscreen, the
// agent signed in against the local platform (in-process, on loopback): the
// text arrives, its row shows, the replies it brings (presence, flag) come in,
// and the customer then writes 20 more lines. A timer on the main thread
// records the longest gap between its ticks from the text's sending (once the
// platform has made its line) to the last line shown: the longest stretch the
// window could not answer, against 100 ms. The memory line gives the peak
// resident memory over that time (the platform's own copies of the line count
// in it too) and what stays resident after it, with the heap's freed memory
// given back.
#include "BenchRun.h"
#include "BenchWait.h"
#include "CustomerSimulator.h"
#include "LoopbackPlatform.h"
#include "StretchWatch.h"

#include "cell/ChatListTableViewCell.h"
#include "platform/ui/FaceTextLabel.h"
#include "platform/ui/TableView.h"
#include "viewController/ChatList/ChatListViewController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>

namespace {

// The longest wait for what a step waits for.
constexpr int kWaitMs = 120000;

const QString kApp = QStringLiteral("im.customer");
const QString kFirstLine = QStringLiteral("您好，我把整个订单的情况都写在这里了");
const qsizetype kTextBytes = benchrun::pick<qsizetype>(15'000'000, 200'000);
const int kMoreLines = benchrun::pick(20, 3);
constexpr double kStretchMs = 100;

// A long letter: its first line, then numbered lines of Chinese and ASCII, kTextBytes of UTF-8 in all.
QString bigText() {
    QString text = kFirstLine;
    qsizetype bytes = text.toUtf8().size();
    for (int i = 0; bytes < kTextBytes; ++i) {
        const QString line =
            QStringLiteral("\n第%1行：订单 #%1 的收货地址 road %1, 电话 138%1，请尽快发货。").arg(i);
        bytes += line.toUtf8().size();
        text += line;
    }
    return text;
}

// Resident memory in MB, now ("VmRSS:") or at its peak ("VmHWM:").
double residentMb(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field)) {
            return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toDouble() / 1024.0;
        }
    }
    return 0;
}

// Resident memory with the heap's freed memory given back to the system.
double settledMb() {
    malloc_trim(0);
    return residentMb("VmRSS:");
}

// The summary the list shows in its first row, or nothing while it shows none.
std::optional<QString> shownSummary(ChatListViewController& list) {
    auto* cell = qobject_cast<ChatListTableViewCell*>(list.tableView->cellForRowAtIndexPath({0, 0}));
    return cell ? std::optional<QString>(cell->descLabel->toPlainText()) : std::nullopt;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    testsupport::TestEnvironment environment;
    testsupport::LoopbackPlatform platform;
    if (const QString error = platform.startAndSignIn(environment.folder()); !error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    ChatListViewController list;
    list.resize(375, 667);
    list.loadViewIfNeeded();
    list.show();

    const QString pin = QStringLiteral("buyer_long");
    CustomerSimulator customer(platform.server, pin, kApp, testsupport::kAgentPin);
    // The customer is the only one who writes: his conversation is the list's first row. The
    // row's text is taken to begin with what is looked for, whatever else it shows.
    const auto shows = [&](const QString& text) {
        const std::optional<QString> summary = shownSummary(list);
        return summary && summary->startsWith(text);
    };
    // The customer is listed already, as one who wrote before.
    customer.write(1, QStringLiteral("text"), {{"content", "在吗"}, {"style", ""}});
    if (!benchrun::waitFor([&] { return shows(QStringLiteral("在吗")); }, kWaitMs)) {
        std::fprintf(stderr, "the first line never showed\n");
        return 1;
    }
    const QString text = bigText();
    const double before = settledMb();

    StretchWatch watch(1);
    std::FILE* clear = std::fopen("/proc/self/clear_refs", "w");
    if (clear) {
        std::fputs("5", clear); // the peak starts afresh from here
        std::fclose(clear);
    }

    // Timed once the platform, which runs on this thread, has made the line and handed it to its socket.
    customer.write(2, QStringLiteral("text"), {{"content", text}, {"style", ""}});
    watch.start();
    bool shown = benchrun::waitFor([&] { return shows(kFirstLine); }, kWaitMs);
    // What the message brings back (the customer's presence and flag) while it is the last one.
    benchrun::runFor(1000);
    for (int i = 1; shown && i <= kMoreLines; ++i) {
        customer.write(2 + i, QStringLiteral("text"),
                       {{"content", QStringLiteral("补充第%1条").arg(i)}, {"style", ""}});
    }
    shown = shown &&
            benchrun::waitFor([&] { return shows(QStringLiteral("补充第%1条").arg(kMoreLines)); }, kWaitMs);
    const double longestMs = watch.stop();
    const double peak = residentMb("VmHWM:");
    const double after = settledMb();

    std::printf("the text: %lld bytes of UTF-8, %lld characters\n", qlonglong(text.toUtf8().size()),
                qlonglong(text.size()));
    std::printf("longest stretch on the main thread: %.1f ms\n", longestMs);
    std::printf("resident memory: %.0f MB before, peak %.0f MB, %.0f MB after (%+.0f MB kept)\n", before,
                peak, after, after - before);
    if (!shown) {
        std::printf("the list never showed the lines\n");
        std::printf("RESULT big_text_longest_stretch ratio=0 target=1 value=inf unit=ms\n");
        return 1;
    }
    std::printf("RESULT big_text_longest_stretch ratio=%.3f target=1 value=%.1f unit=ms\n",
                kStretchMs / longestMs, longestMs);
    return 0;
}
