// The editor's lists on a private Xvfb over the real session, presets manager and render state:
//  BM_PresetListPublication — 200 presets in a 520 x 900 preset list with a small document open.
//   Reported: "publish_ms_mean", "publish_ms_max": one UIState publication with the list's posted
//   work done (wanted: at most 1 ms); "cells_replaced" and "cell_events" (moves, resizes, shows,
//   hides, property and style changes of the cells during those publications; wanted: 0);
//   "max_renders_at_once" over the whole run, thumbnails rendering (wanted: at most 5).
//  BM_FilmStripToolDrag — three documents in a film strip, the current one's exposure changed every
//   16 ms for two seconds as a slider drag does. Reported: "current_cell_renders" and
//   "other_cell_renders" (wanted: 0).
// Set LUMIVANT_BENCH_TWO_CORES=1 to keep the process (and its server) to two cores.
#include "app/UIStateStore.h"
#include "session/EditorSession.h"
#include "session/RenderState.h"
#include "state/presets/PresetsManager.h"
#include "ui/lists/FilmStrip.h"
#include "ui/lists/FilmStripItem.h"
#include "ui/lists/PresetList.h"
#include "ui/widgets/DeferredImage_Rendered.h"

#include "EditorBenchFixtures.h"
#include "SessionXvfbApplication.h"
#include "UserPresets.h"
#include "session/SessionBenchStartUp.h"

#include <QApplication>
#include <QTest>

#include <opencv2/imgcodecs.hpp>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace lumivant;
using Clock = std::chrono::steady_clock;
using bench::pumpUntil;

double msBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The lists bind their arrows to commands of the program's tables.
void startApplication() { bench::startSessionApplicationOnXvfb("bench_ui_lists", "1920x1080x24"); }

// The list alone in a shown window of that size, which is the main window whose screen gives the
// renders their pixel size.
template <class List> List* showInWindow(QWidget& window, QSize size) {
    window.resize(size);
    auto* list = new List(&window);
    list->setGeometry(QRect(QPoint(0, 0), size));
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) throw std::runtime_error("the list was not shown");
    UIStateStore::instance().mainWindow = &window;
    return list;
}

std::string smallPhoto(const std::string& name) { return bench::smallPhoto("lumivant-bench-lists-" + name); }

// The most renders the render state ran at once while it lives, sampled every 0.2 ms.
class RenderWatch {
public:
    RenderWatch()
        : thread_([this](std::stop_token stop) {
              while (!stop.stop_requested()) {
                  const int now = RenderState::instance().running();
                  int seen = most.load();
                  while (now > seen && !most.compare_exchange_weak(seen, now)) {
                  }
                  std::this_thread::sleep_for(std::chrono::microseconds(200));
              }
          }) {}
    std::atomic<int> most{0};

private:
    std::jthread thread_;
};

// Counts the events that change a cell's place, size, visibility or look.
class CellEvents : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::DynamicPropertyChange:
        case QEvent::StyleChange:
            ++count;
            break;
        default:
            break;
        }
        return false;
    }
};

void BM_PresetListPublication(benchmark::State& state) {
    startApplication();
    RenderWatch renders;
    UIState& ui = UIStateStore::instance().uiState();
    ui.editor.selection.presetCategory = "my_presets";
    ui.editor.selection.presetSorting = "name_ascending";
    ui.editor.tools.largeThumbnails = false;
    bench::saveUserPresets(200);
    EditorSession& session = EditorSession::instance();
    session.clearDocuments();
    QWidget window;
    auto* list = showInWindow<PresetList>(window, QSize(520, 900));
    session.openImages({smallPhoto("preset")}, "");
    UIStateStore::instance().publish();
    pumpUntil([&] { return list->items().size() == 200; });
    // The visible thumbnails rendered (the session hands its picture over after the preparation).
    pumpUntil([&] { return RenderState::instance().hasInputImage(); });
    QTest::qWait(3000);
    // The applied preset selected by a first publication: the measured ones change nothing.
    ui.editor.selection.presetId = list->items()[3]->identifier();
    UIStateStore::instance().publish();
    QCoreApplication::sendPostedEvents();

    CellEvents events;
    for (BaseListItem* cell : list->items())
        cell->installEventFilter(&events);
    const std::vector<BaseListItem*> before = list->items();
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = Clock::now();
        UIStateStore::instance().publish();
        QCoreApplication::sendPostedEvents();
        const double ms = msBetween(start, Clock::now());
        times.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
        QCoreApplication::processEvents(); // the thumbnails' timers
    }
    int replaced = 0;
    for (std::size_t i = 0; i < before.size(); ++i)
        replaced += list->items().at(i) != before[i] ? 1 : 0;
    double total = 0;
    for (double ms : times)
        total += ms;
    state.counters["publish_ms_mean"] = total / static_cast<double>(times.size());
    state.counters["publish_ms_max"] = *std::max_element(times.begin(), times.end());
    state.counters["cells_replaced"] = replaced;
    state.counters["cell_events"] = events.count;
    RenderState::instance().waitUntilIdle(std::chrono::seconds(120));
    state.counters["max_renders_at_once"] = renders.most.load();
    for (BaseListItem* cell : list->items())
        cell->removeEventFilter(&events);
    UIStateStore::instance().mainWindow = nullptr;
    session.clearDocuments();
    QCoreApplication::processEvents();
}
BENCHMARK(BM_PresetListPublication)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_FilmStripToolDrag(benchmark::State& state) {
    startApplication();
    UIState& ui = UIStateStore::instance().uiState();
    ui.workspace = workspaces::editor;
    ui.editor.view.preview = true;
    EditorSession& session = EditorSession::instance();
    session.clearDocuments();
    QWidget window;
    auto* strip = showInWindow<FilmStrip>(window, QSize(400, 90));
    session.openImages({smallPhoto("one"), smallPhoto("two"), smallPhoto("three")}, "");
    session.switchDocument(1);
    pumpUntil([&] { return strip->items().size() == 3; });
    const auto cell = [&](int i) {
        return qobject_cast<FilmStripItem*>(strip->items().at(static_cast<std::size_t>(i)));
    };
    pumpUntil([&] {
        for (int i = 0; i < 3; ++i)
            if (cell(i)->renderedImage().sourceImage().empty()) return false;
        return true;
    });
    RenderState::instance().waitUntilIdle(std::chrono::seconds(120));
    QTest::qWait(300);

    int renders[3] = {0, 0, 0};
    std::vector<QMetaObject::Connection> connections;
    for (int i = 0; i < 3; ++i)
        connections.push_back(
            QObject::connect(&cell(i)->renderedImage(), &DeferredImage::ready, [&renders, i] { ++renders[i]; }));
    for (auto _ : state) {
        const auto dragStart = Clock::now();
        double gui = 0;
        for (int i = 0; Clock::now() - dragStart < std::chrono::seconds(2); ++i) {
            const auto due = dragStart + i * std::chrono::milliseconds(16);
            while (Clock::now() < due) {
                QCoreApplication::processEvents();
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
            State moved = session.currentDocument()->editSettings.state;
            moved.input.camera.exposure.compensation = static_cast<float>(i % 40) * 0.05f - 1.0f;
            const auto start = Clock::now();
            session.setState(moved, true, true);
            gui += msBetween(start, Clock::now());
        }
        state.SetIterationTime(gui / 1000.0);
        pumpUntil([&] { return renders[1] > 0; });
        RenderState::instance().waitUntilIdle(std::chrono::seconds(120));
        QTest::qWait(400);
    }
    for (const auto& connection : connections)
        QObject::disconnect(connection);
    state.counters["current_cell_renders"] = renders[1];
    state.counters["other_cell_renders"] = renders[0] + renders[2];
    UIStateStore::instance().mainWindow = nullptr;
    session.clearDocuments();
    pumpUntil([&] {
        session.purgeRetiredRenderers();
        return session.retiredRenderers().empty();
    });
}
BENCHMARK(BM_FilmStripToolDrag)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
