// A list dropping many cells at once, on a private Xvfb with the application's style sheet: a
// grid 1240 px wide (6 columns of 200 x 262) shown in a window, filled with 1,000, 3,000 or 10,000
// cells, each with a name label as the browser's cells have, then given a list of 7 new cells
// (leaving a large folder for a small one), and once more filled and cleared.
//
// Counters, each the GUI thread's processor time (wall time beside it, "_wall_ms"):
//   "drop_ms"  — setItems with the 7 new cells and every turn of the event loop until the dropped
//                cells are deleted ("drop_set_items_ms" the first alone);
//   "drop_longest_turn_ms" — the longest stretch the GUI thread spent on the drop at once: setItems
//                with its own turn, or one later turn deleting dropped cells ("drop_turns" of them);
//   "clear_ms", "clear_longest_turn_ms", "clear_turns" — the same for clear of a full list;
//   "fill_ms", "fill_longest_turn_ms" — setItems of the full list's new cells into the list of 7
//                (a large folder opened) with the turn that shows them, the cells made before;
//   "drop_us_per_cell" — drop_ms per dropped cell: flat when the drop grows linearly.
// Wanted: every longest turn at most 100 ms for 10,000 cells, well under a frame (16 ms) after
// the first turn.
// LUMIVANT_BENCH_CORES=2 keeps the process and its X server to two cores.
#include "ui/lists/BaseListItem.h"
#include "ui/lists/BaseListView.h"

#include "support/PrivateHomes.h"
#include "support/ProcessCpuTime.h"
#include "support/TwoCores.h"
#include "XvfbApplication.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace lumivant;
using Clock = std::chrono::steady_clock;

void startApplication() {
    static const bool started = [] {
        if (bench::envInt("LUMIVANT_BENCH_CORES", 0) == 2) bench::keepToTwoCores(); // the server it starts too
        bench::startStyledApplicationOnXvfb("bench_ui_list_drop", "1280x1100x24");
        return true;
    }();
    (void)started;
}

class NamedCell : public BaseListItem {
public:
    NamedCell(const std::string& id, const QSize& size) : BaseListItem(size, nullptr), id_(id) {
        auto* name = new QLabel(QString::fromStdString(id), this);
        name->setTextFormat(Qt::PlainText);
        name->setProperty("list_item_primary", true);
        name->move(8, size.width() + 4);
        addStyledWidget(name);
    }
    std::string identifier() const override { return id_; }

private:
    std::string id_;
};

class Grid : public BaseListView {
public:
    Grid() : BaseListView(Vertical, nullptr) {
        setItemSize(QSize(200, 262));
        setSpacing(QSize(4, 4));
        setMultiSelection(true);
    }
    static std::vector<BaseListItem*> make(const std::string& prefix, int count, QSize size) {
        std::vector<BaseListItem*> cells;
        cells.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) cells.push_back(new NamedCell(prefix + std::to_string(i), size));
        return cells;
    }
    void fill(const std::string& prefix, int count) { setItems(make(prefix, count, itemSize())); }
};

// The GUI thread's processor and wall milliseconds of `work` and of the turns of the event loop
// until the list has deleted every dropped cell.
struct Cost {
    double cpuMs = 0;
    double wallMs = 0;
    double workCpuMs = 0;    // of `work` alone
    double longestTurnMs = 0; // `work` with the first turn, or one later turn
    int turns = 0;
};

template <class Work>
Cost measure(const BaseListView& list, Work work) {
    Cost cost;
    const double cpuStart = bench::threadCpuSeconds();
    const Clock::time_point start = Clock::now();
    work();
    cost.workCpuMs = (bench::threadCpuSeconds() - cpuStart) * 1e3;
    double turnStart = cpuStart;
    do {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        const double now = bench::threadCpuSeconds();
        cost.longestTurnMs = std::max(cost.longestTurnMs, (now - turnStart) * 1e3);
        turnStart = now;
        ++cost.turns;
    } while (list.cellsAwaitingDeletion() > 0);
    cost.cpuMs = (bench::threadCpuSeconds() - cpuStart) * 1e3;
    cost.wallMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    return cost;
}

void BM_DropCells(benchmark::State& state) {
    startApplication();
    const int count = static_cast<int>(state.range(0));
    Grid grid;
    grid.resize(1240, 1000);
    grid.show();
    if (!QTest::qWaitForWindowExposed(&grid)) std::fprintf(stderr, "the list was not shown\n");
    Cost fill, drop, clear;
    for (auto _ : state) {
        grid.fill("small", 7);
        QCoreApplication::processEvents();
        const std::vector<BaseListItem*> big = Grid::make("big", count, grid.itemSize());
        fill = measure(grid, [&] { grid.setItems(big); });
        drop = measure(grid, [&] { grid.fill("small", 7); });
        grid.fill("big", count);
        QCoreApplication::processEvents();
        clear = measure(grid, [&] { grid.clear(); });
    }
    state.counters["cells"] = count;
    state.counters["drop_ms"] = drop.cpuMs;
    state.counters["drop_wall_ms"] = drop.wallMs;
    state.counters["drop_set_items_ms"] = drop.workCpuMs;
    state.counters["drop_longest_turn_ms"] = drop.longestTurnMs;
    state.counters["drop_turns"] = drop.turns;
    state.counters["drop_us_per_cell"] = drop.cpuMs * 1e3 / count;
    state.counters["clear_ms"] = clear.cpuMs;
    state.counters["clear_wall_ms"] = clear.wallMs;
    state.counters["clear_longest_turn_ms"] = clear.longestTurnMs;
    state.counters["clear_turns"] = clear.turns;
    state.counters["fill_ms"] = fill.cpuMs;
    state.counters["fill_longest_turn_ms"] = fill.longestTurnMs;
}
BENCHMARK(BM_DropCells)->Arg(1000)->Arg(3000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
