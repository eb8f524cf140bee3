// Opening an album's grid until its first screen of thumbnails is painted,
// for an album of 2 000 pictures against one of 20, measured in the same run:
//   picker_grid_2000_vs_20  the album as the picker lists it; the grid made,
//                           shown, its visible thumbnails decoded (cold
//                           cache: a new library each round) and painted
// The ratio is the 2 000-picture time over the 20-picture time (medians of
// openings taken in turns), so lower is better; the target is the most we accept. Listing the album (which
// the album list does before any grid opens, to count it) is printed for reference.
#include "BenchRun.h"

#include "ExternalLib/ZPImagePIcker/ZPAssetCollectionViewController.h"
#include "platform/media/PhotoLibrary.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr QSize kPicture{1024, 768};
// The larger album's pictures (the smaller's are 20), and the openings of each for the medians.
const int kLarge = benchrun::pick(2000, 60);
const int kOpenings = benchrun::pick(21, 1);

// A folder of n camera-sized pictures, made once per size.
struct Album {
    explicit Album(int n) {
        QImage picture(kPicture, QImage::Format_RGB32);
        for (int i = 0; i < n; ++i) {
            picture.fill(QColor::fromHsv((i * 37) % 360, 150, 200));
            QPainter painter(&picture);
            painter.setPen(QPen(Qt::white, 20));
            painter.drawEllipse(QRect(QPoint(0, 0), kPicture).adjusted(200, 150, -200, -150));
            painter.end();
            picture.save(
                QDir(dir.path()).filePath(QStringLiteral("IMG_%1.jpg").arg(i, 5, 10, QLatin1Char('0'))),
                "JPEG", 85);
        }
        listed = PhotoLibrary::listPictures(dir.path());
    }
    PhotoAlbum album() const {
        return {PhotoAlbum::SavedPhotos, QStringLiteral("相机胶卷"), dir.path(), listed};
    }
    QTemporaryDir dir;
    QList<PhotoAsset> listed;
};

std::map<int, std::unique_ptr<Album>> albums;

Album& album(int n) {
    auto& a = albums[n];
    if (!a) {
        a = std::make_unique<Album>(n);
    }
    return *a;
}

// Whether every thumbnail of the rows in view has its picture.
bool firstScreenDecoded(ZPAssetCollectionViewController& grid) {
    const QRect view = grid.tableView()->viewport()->rect();
    for (int i = 0; i < grid.assets().size(); ++i) {
        ZPAssetView* thumbnail = grid.assetViewAt(i);
        if (!thumbnail) {
            if (i == 0) {
                return false;
            }
            break; // past the rows that have cells
        }
        const QRect shown(thumbnail->mapTo(grid.tableView()->viewport(), QPoint(0, 0)), thumbnail->size());
        if (shown.intersects(view) && !thumbnail->hasThumbnail()) {
            return false;
        }
    }
    return true;
}

// One opening of the grid on a new library (cold cache); answers its wall time in milliseconds.
double openGrid(int n) {
    Album& source = album(n);
    auto library = std::make_unique<PhotoLibrary>(source.dir.path());
    QElapsedTimer timer;
    timer.start();
    auto grid = std::make_unique<ZPAssetCollectionViewController>();
    grid->setLibrary(library.get());
    grid->setAssetsGroup(source.album());
    grid->setAllowsMultipleSelection(true);
    grid->resize(375, 667 - 64);
    grid->loadViewIfNeeded();
    grid->show();
    grid->reloadData();
    while (!firstScreenDecoded(*grid)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    grid->repaint();
    const double ms = timer.nsecsElapsed() / 1e6;
    grid.reset();
    library.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return ms;
}

void BM_OpenGrid(benchmark::State& state) {
    for (auto _ : state) {
        state.SetIterationTime(openGrid(int(state.range(0))) / 1000.0);
    }
}

// The two sizes opened in turns, so that a machine busy with other work
// slows both alike; the median of each.
std::pair<double, double> interleavedMedians(int rounds) {
    std::vector<double> small;
    std::vector<double> large;
    for (int i = 0; i < rounds; ++i) {
        small.push_back(openGrid(20));
        large.push_back(openGrid(kLarge));
    }
    const auto median = [](std::vector<double>& v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    return {median(small), median(large)};
}

BENCHMARK(BM_OpenGrid)
    ->Arg(20)
    ->Arg(kLarge)
    ->UseManualTime()
    ->MinTime(benchrun::minTime(1.0))
    ->Unit(benchmark::kMillisecond);

double listingMs(int n) {
    QElapsedTimer timer;
    timer.start();
    const QList<PhotoAsset> listed = PhotoLibrary::listPictures(album(n).dir.path());
    return listed.size() == n ? timer.nsecsElapsed() / 1e6 : -1;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // No colours: the RESULT lines after the table must start clean.
    benchmark::ConsoleReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Wall time, not CPU time: the decoding runs on the library's threads.
    const auto [small, large] = interleavedMedians(kOpenings);
    std::printf("grid opened until painted, median of %d each: 20 pictures %.2f ms, %d pictures %.2f ms\n",
                kOpenings, small, kLarge, large);
    std::printf("listing the album (before the grid opens): 20 pictures %.2f ms, %d pictures %.2f ms\n",
                listingMs(20), kLarge, listingMs(kLarge));
    std::printf("RESULT picker_grid_2000_vs_20 ratio=%.3f target=2 value=%.2f unit=ms\n",
                small > 0 ? large / small : 0.0, large);
    albums.clear();
    return 0;
}
