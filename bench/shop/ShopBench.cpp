// Cost of the shop order list's 100th page against its first, measured in the
// same run: the page's reply taken by the list and the table shown again
// (1 000 rows after page 100, 10 after page 1).
//   order_page_100_vs_1  the time of page 100 over that of page 1 (lower is
//                        better; the target is the most we accept). The value
//                        is the rows shown after page 100.
#include "presenter/shop/OrderDayList.h"
#include "viewController/shop/OrderListController.h"

#include "BenchRun.h"
#include "RecordingReporter.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

QJsonArray page(int number) {
    QJsonArray rows;
    for (int i = 0; i < OrderDayList::kPageSize; ++i) {
        const int n = (number - 1) * OrderDayList::kPageSize + i;
        rows.append(
            QJsonObject{{QStringLiteral("order_id"), QStringLiteral("9%1").arg(n, 8, 10, QLatin1Char('0'))},
                        {QStringLiteral("order_seller_price"), QStringLiteral("%1.00").arg(n % 500)},
                        {QStringLiteral("customPin"), QStringLiteral("buyer_%1").arg(n % 97)},
                        {QStringLiteral("order_start_time"), QStringLiteral("2026-12-13 10:00:00")},
                        {QStringLiteral("order_state_remark"), QStringLiteral("未发货")}});
    }
    return rows;
}

int lastShown = 0;

// A shown order list whose day already holds pages - 1 pages; the timed part
// is the last page's reply and the frame that shows it.
void BM_OrderPage(benchmark::State& state) {
    const int pages = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto screen = std::make_unique<OrderListController>();
        screen->resize(375, 667);
        screen->show();
        OrderDayList* list = screen->list();
        for (int p = 1; p < pages; ++p) {
            list->takeReply(list->currentTicket(), page(p));
        }
        QCoreApplication::processEvents();
        state.ResumeTiming();
        list->takeReply(list->currentTicket(), page(pages));
        screen->repaint();
        state.PauseTiming();
        lastShown = static_cast<int>(list->rows().size());
        screen.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

BENCHMARK(BM_OrderPage)->Arg(1)->Arg(100)->MinTime(benchrun::minTime(0.5));

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double first = reporter.times["BM_OrderPage/1"];
    const double hundredth = reporter.times["BM_OrderPage/100"];
    std::printf("RESULT order_page_100_vs_1 ratio=%.2f target=2 value=%d unit=rows\n",
                first > 0 ? hundredth / first : 0.0, lastShown);
    return 0;
}
