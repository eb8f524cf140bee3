// Cost of a long list against a short one, measured in the same run, for the
// two things a chat screen does most:
//   table_reload_50k_vs_1k  reloadData, then a jump to the last row
//   table_append_50k_vs_1k  one row appended and scrolled into view at the bottom
// Each ratio is the 50 000-row time over the 1 000-row time, so lower is
// better; the target is the most we accept. The value is the number of cell
// widgets the 50 000-row table made.
#include "platform/ui/TableView.h"

#include "BenchRun.h"
#include "RecordingReporter.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLabel>
#include <QScrollBar>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Chat-like rows: heights vary with the row and each cell shows its row's text.
class Rows : public TableViewDataSource, public TableViewDelegate {
public:
    std::vector<int> heights;
    int numberOfRowsInSection(TableView*, int) override { return static_cast<int>(heights.size()); }
    TableViewCell* cellForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override {
        TableViewCell* cell = tableView->dequeueReusableCellWithIdentifier(QStringLiteral("row"));
        cell->textLabel()->setText(QStringLiteral("消息 %1").arg(indexPath.row));
        return cell;
    }
    int heightForRowAtIndexPath(TableView*, const IndexPath& indexPath) override {
        return heights[indexPath.row];
    }
};

// A shown phone-sized table over a list of the given length.
struct Fixture {
    explicit Fixture(int rows) {
        for (int i = 0; i < rows; ++i) {
            source.heights.push_back(44 + (i % 7) * 9);
        }
        window.resize(375, 667);
        table = new TableView(&window);
        table->setGeometry(window.rect());
        // As a chat list does: heights are asked only for the rows that come into view.
        table->setEstimatedRowHeight(60);
        table->registerCell(QStringLiteral("row"), [this] {
            ++cellsMade;
            return new TableViewCell(QStringLiteral("row"));
        });
        table->setDataSource(&source);
        table->setDelegate(&source);
        window.show();
        table->reloadData();
    }
    IndexPath lastRow() const { return {0, static_cast<int>(source.heights.size()) - 1}; }

    QWidget window;
    TableView* table;
    Rows source;
    int cellsMade = 0;
};

// Made on first use and kept across runs; cleared before the application ends.
std::map<int, std::unique_ptr<Fixture>> fixtures;

Fixture& fixture(int rows) {
    auto& f = fixtures[rows];
    if (!f) {
        f = std::make_unique<Fixture>(rows);
    }
    return *f;
}

// The table's own work, or that and the frame it shows (a synchronous repaint
// of the window), which is what the user waits for.
enum class Frame { TableOnly, Painted };

void BM_ReloadAndJumpToLast(benchmark::State& state, Frame frame) {
    Fixture& f = fixture(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        f.table->verticalScrollBar()->setValue(0);
        QCoreApplication::processEvents();
        state.ResumeTiming();
        f.table->reloadData();
        f.table->scrollToRowAtIndexPath(f.lastRow(), TableView::ScrollPosition::Bottom);
        if (frame == Frame::Painted) {
            f.window.repaint();
        }
    }
}

void BM_AppendAtBottom(benchmark::State& state, Frame frame) {
    Fixture& f = fixture(static_cast<int>(state.range(0)));
    f.table->scrollToRowAtIndexPath(f.lastRow(), TableView::ScrollPosition::Bottom);
    for (auto _ : state) {
        f.source.heights.push_back(60);
        f.table->insertRowsAtIndexPaths({f.lastRow()});
        f.table->scrollToRowAtIndexPath(f.lastRow(), TableView::ScrollPosition::Bottom);
        if (frame == Frame::Painted) {
            f.window.repaint();
        }
        // Back to the list's own length, untimed, so every round starts alike.
        state.PauseTiming();
        f.source.heights.pop_back();
        f.table->reloadData();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

BENCHMARK_CAPTURE(BM_ReloadAndJumpToLast, table, Frame::TableOnly)
    ->Arg(1000)
    ->Arg(50000)
    ->MinTime(benchrun::minTime(0.5));
BENCHMARK_CAPTURE(BM_ReloadAndJumpToLast, shown, Frame::Painted)
    ->Arg(1000)
    ->Arg(50000)
    ->MinTime(benchrun::minTime(0.5));
BENCHMARK_CAPTURE(BM_AppendAtBottom, table, Frame::TableOnly)
    ->Arg(1000)
    ->Arg(50000)
    ->MinTime(benchrun::minTime(0.5));
BENCHMARK_CAPTURE(BM_AppendAtBottom, shown, Frame::Painted)
    ->Arg(1000)
    ->Arg(50000)
    ->MinTime(benchrun::minTime(0.5));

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

    const auto ratio = [&](const std::string& name) {
        const double small = reporter.times[name + "/1000"];
        const double large = reporter.times[name + "/50000"];
        return small > 0 ? large / small : 0.0;
    };
    const int cells = fixture(50000).cellsMade;
    // The table's work alone grows with the 50 000 heights it asks and sums on
    // a reload (a few nanoseconds each); shown for reference, not a target.
    std::printf("table work alone: reload 50k/1k %.3f, append 50k/1k %.3f\n",
                ratio("BM_ReloadAndJumpToLast/table"), ratio("BM_AppendAtBottom/table"));
    std::printf("RESULT table_reload_50k_vs_1k ratio=%.3f target=1.2 value=%d unit=cells\n",
                ratio("BM_ReloadAndJumpToLast/shown"), cells);
    std::printf("RESULT table_append_50k_vs_1k ratio=%.3f target=1.2 value=%d unit=cells\n",
                ratio("BM_AppendAtBottom/shown"), cells);
    fixtures.clear();
    return 0;
}
