// A folder shown as a scrolled grid of thumbnail cells on a private Xvfb, as the browser shows it:
// 30 cells (6 x 5) fill a screen; the grid scrolls one screen on as soon as every cell on screen
// has its picture. A 10-ms timer on the GUI thread measures how the window keeps responding.
//
// Folders: 1,000 JPEGs of 6000 x 4000 and 200 DNGs (a 16-bit Bayer sensor, 3000 x 2000 by default),
// each folder hard links to one generated file (the decode is the cost; the disk holds one copy).
// The catalog lives in a private data home, so the raw folder's first visit decodes and stores
// previews and its second visit reads them back.
//
// Counters: "thumbs_per_s" (pictures delivered per second of the whole visit), "first_screen_ms"
// (show to the 30 first cells filled), "timer_jitter_p99_ms" (99th percentile of a 10-ms timer's
// lateness; wanted under 16), "timer_gap_max_ms", "loads_in_flight_max" (loads asked for and not
// ended, waiting ones included: every cell shown asks at once, one load runs on each lowered worker),
// "renders_max" (the render state's renders; none here, the cells carry no edits), "decodes".
// LUMIVANT_BENCH_CORES=2 keeps the process and its X server to two cores;
// LUMIVANT_BENCH_JPEGS / LUMIVANT_BENCH_RAWS change the folder sizes.
#include "app/UIStateStore.h"
#include "imaging/DisplayScreens.h"
#include "session/RenderState.h"
#include "ui/widgets/DeferredImage_Loaded.h"
#include "ui/widgets/ThumbnailLoad.h"

#include "DngWriter.h"
#include "support/PrivateHomes.h"
#include "support/TempFolder.h"
#include "support/TwoCores.h"
#include "XvfbApplication.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace lumivant;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kColumns = 6;
constexpr int kRowsOnScreen = 5;
constexpr int kCell = 190;
constexpr int kSpacing = 10;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The private homes, the X server and the application, made once per process.
const fs::path& benchRoot() {
    // Never destroyed: the exit handler still needs it.
    static const fs::path* const root = [] {
        if (bench::envInt("LUMIVANT_BENCH_CORES", 0) == 2) bench::keepToTwoCores(); // the server it starts too
        auto* made = new fs::path(bench::freshFolder("lumivant-bench-thumbs"));
        bench::usePrivateHomes(*made);
        bench::startStyledApplicationOnXvfb("bench_ui_thumbnail_grid", "1280x1100x24");
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(*root, ec);
        });
        return made;
    }();
    return *root;
}

// `count` names in a folder of their own, all hard links to the one file `write` makes.
std::vector<std::string> linkedFolder(const std::string& name, const std::string& extension, int count,
                                      const std::function<bool(const std::string&)>& write) {
    const fs::path folder = benchRoot() / name;
    fs::create_directories(folder);
    const std::string original = (folder / ("original" + extension)).string();
    if (!write(original)) {
        std::fprintf(stderr, "could not write %s\n", original.c_str());
        std::exit(1);
    }
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
        char stem[32];
        std::snprintf(stem, sizeof stem, "IMG_%04d", i);
        const fs::path link = folder / (stem + extension);
        fs::create_hard_link(original, link);
        paths.push_back(link.string());
    }
    fs::remove(original);
    return paths;
}

const std::vector<std::string>& jpegFolder() {
    static const std::vector<std::string> paths =
        linkedFolder("jpegs", ".jpg", bench::envInt("LUMIVANT_BENCH_JPEGS", 1000), [](const std::string& path) {
            // Smooth ramps with a little noise: the size of a real photograph's file.
            cv::Mat image(4000, 6000, CV_8UC3);
            cv::Mat ramp(1, 6000, CV_8UC1);
            for (int x = 0; x < 6000; ++x) ramp.at<uchar>(0, x) = static_cast<uchar>(x * 255 / 6000);
            cv::Mat channels[3];
            cv::repeat(ramp, 4000, 1, channels[0]);
            cv::transpose(channels[0](cv::Rect(0, 0, 4000, 4000)), channels[1]);
            cv::copyMakeBorder(channels[1], channels[1], 0, 0, 0, 2000, cv::BORDER_REFLECT);
            channels[2] = cv::Mat(4000, 6000, CV_8UC1, cv::Scalar(120));
            cv::merge(channels, 3, image);
            cv::Mat noise(image.size(), image.type());
            cv::randn(noise, cv::Scalar::all(0), cv::Scalar::all(6));
            image += noise;
            return cv::imwrite(path, image, {cv::IMWRITE_JPEG_QUALITY, 90});
        });
    return paths;
}

const std::vector<std::string>& rawFolder() {
    static const std::vector<std::string> paths =
        linkedFolder("raws", ".dng", bench::envInt("LUMIVANT_BENCH_RAWS", 200), [](const std::string& path) {
            fixtures::BayerDngSpec sensor;
            sensor.width = 3000;
            sensor.height = 2000;
            return fixtures::writeBayerDng(path, sensor);
        });
    return paths;
}

struct VisitFigures {
    double seconds = 0;
    double firstScreenMs = 0;
    double jitterP99Ms = 0;
    double gapMaxMs = 0;
    int loadsMax = 0;
    int rendersMax = 0;
    int decodes = 0;
    int delivered = 0;
};

// Shows the files as a grid and scrolls through it, a screen at a time, until every cell has its
// picture.
VisitFigures visit(const std::vector<std::string>& paths) {
    benchRoot();
    QScrollArea area;
    area.setFrameShape(QFrame::NoFrame);
    area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    auto* grid = new QGridLayout(content);
    grid->setSpacing(kSpacing);
    grid->setContentsMargins(0, 0, 0, 0);
    DeferredImage::Config config;
    config.size = QSize(kCell, kCell);
    config.cornerRadius = 4;
    const int count = static_cast<int>(paths.size());
    std::vector<DeferredImage_Loaded*> cells;
    std::vector<char> filled(paths.size(), 0);
    int delivered = 0;
    for (int i = 0; i < count; ++i) {
        auto* frame = new QWidget; // the cell keeps its square when the picture shrinks
        frame->setFixedSize(kCell, kCell);
        auto* cell = new DeferredImage_Loaded(paths[i], config);
        cell->setParent(frame);
        QObject::connect(cell, &DeferredImage::ready, cell, [&, i] {
            if (!filled[i]) {
                filled[i] = 1;
                ++delivered;
            }
        });
        cells.push_back(cell);
        grid->addWidget(frame, i / kColumns, i % kColumns);
    }
    area.setWidget(content);
    const int screen = kRowsOnScreen * (kCell + kSpacing) - kSpacing;
    area.resize(kColumns * (kCell + kSpacing) - kSpacing + area.verticalScrollBar()->sizeHint().width(), screen);
    UIStateStore::instance().mainWindow = &area;

    const Clock::time_point start = Clock::now();
    VisitFigures figures;
    std::vector<double> gaps;
    Clock::time_point lastTick;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const Clock::time_point now = Clock::now();
        if (lastTick != Clock::time_point()) gaps.push_back(ms(now - lastTick));
        lastTick = now;
        figures.loadsMax = std::max(figures.loadsMax, DeferredImage_Loaded::activeLoads());
        figures.rendersMax = std::max(figures.rendersMax, RenderState::instance().running());
    });

    const int decodesBefore = thumbnailDecodeCount();
    area.show();
    refreshScreenNames();
    ticker.start();
    QScrollBar& bar = *area.verticalScrollBar();
    const auto onScreenFilled = [&] {
        const QRect view(0, bar.value(), area.viewport()->width(), area.viewport()->height());
        for (int i = 0; i < count; ++i) {
            const QWidget* frame = cells[i]->parentWidget();
            if (!filled[i] && view.intersects(frame->geometry())) return false;
        }
        return true;
    };
    const Clock::time_point deadline = start + std::chrono::minutes(30);
    while (delivered < count && Clock::now() < deadline) {
        QTest::qWait(5);
        if (figures.firstScreenMs == 0 && delivered >= std::min(count, kColumns * kRowsOnScreen) &&
            bar.value() == 0 && onScreenFilled()) {
            figures.firstScreenMs = ms(Clock::now() - start);
        }
        if (onScreenFilled()) bar.setValue(bar.value() + screen + kSpacing);
    }
    figures.seconds = ms(Clock::now() - start) / 1e3;
    ticker.stop();
    figures.delivered = delivered;
    // Loads of cells scrolled past before they were filled end on their own; let them.
    if (!QTest::qWaitFor([] { return DeferredImage_Loaded::activeLoads() == 0; }, 60000)) {
        std::fprintf(stderr, "loads still running a minute after the visit\n");
    }
    figures.decodes = thumbnailDecodeCount() - decodesBefore;
    UIStateStore::instance().mainWindow = nullptr;

    if (!gaps.empty()) {
        std::sort(gaps.begin(), gaps.end());
        figures.jitterP99Ms = std::max(0.0, gaps[static_cast<std::size_t>(0.99 * (gaps.size() - 1))] - 10.0);
        figures.gapMaxMs = gaps.back();
    }
    return figures;
}

void report(benchmark::State& state, const VisitFigures& f, int count) {
    if (f.delivered < count) state.SkipWithError("not every cell got its picture within 30 minutes");
    state.counters["thumbs_per_s"] = f.delivered / f.seconds;
    state.counters["first_screen_ms"] = f.firstScreenMs;
    state.counters["timer_jitter_p99_ms"] = f.jitterP99Ms;
    state.counters["timer_gap_max_ms"] = f.gapMaxMs;
    state.counters["loads_in_flight_max"] = f.loadsMax;
    state.counters["renders_max"] = f.rendersMax;
    state.counters["decodes"] = f.decodes;
}

void BM_JpegFolderGrid(benchmark::State& state) {
    const std::vector<std::string>& paths = jpegFolder();
    for (auto _ : state) report(state, visit(paths), static_cast<int>(paths.size()));
}
BENCHMARK(BM_JpegFolderGrid)->Unit(benchmark::kSecond)->Iterations(1);

// The first visit decodes each raw file once and stores its preview; the second decodes nothing.
void BM_RawFolderGridFirstThenSecondVisit(benchmark::State& state) {
    const std::vector<std::string>& paths = rawFolder();
    for (auto _ : state) {
        const VisitFigures first = visit(paths);
        const VisitFigures second = visit(paths);
        report(state, first, static_cast<int>(paths.size()));
        state.counters["second_visit_decodes"] = second.decodes;
        state.counters["second_visit_thumbs_per_s"] = second.delivered / second.seconds;
        state.counters["second_visit_first_screen_ms"] = second.firstScreenMs;
    }
}
BENCHMARK(BM_RawFolderGridFirstThenSecondVisit)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
