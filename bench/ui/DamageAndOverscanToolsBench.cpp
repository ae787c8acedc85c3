// The film damage and overscan tools on a private Xvfb, over a 12-megapixel JPEG open with the
// damage switched on and a 1920 x 1080 viewport.
//  - BM_DamageSliderDrag: a two-second drag over the "Amount" slider of dust, one move every 16 ms.
//    Each move reads the controls, which rebuilds the three patch states from their bundles, and
//    commits. Reported: "gui_ms_mean", "gui_ms_median", "gui_ms_max" (the GUI thread's time inside
//    each move; wanted: at most 2 ms), "commits", and "patch_states" (kinds in the stored section).
//  - BM_OverscanToolBuild: building and setting up the overscan tool, which only reads the gate
//    repository; the run fails when any gate definition is not the one it found before.
#include "overscan/GateCatalogue.h"
#include "overscan/GateRepository.h"
#include "session/EditorSession.h"
#include "session/Renderer.h"
#include "state/EditSettings.h"
#include "ui/tools/FilmDamageTool.h"
#include "ui/tools/OverscanTool.h"
#include "ui/widgets/Slider.h"
#include "ui/widgets/SliderTextInput.h"

#include "ToolBenchStartUp.h"
#include "support/WidgetEvents.h"

#include <QApplication>
#include <QTest>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace lumivant;
using bench::pumpUntil;

constexpr int kWidth = 4240, kHeight = 2832;
constexpr int kViewWidth = 1920, kViewHeight = 1080;
constexpr auto kMovePeriod = std::chrono::milliseconds(16);
constexpr auto kDrag = std::chrono::seconds(2);
constexpr const char* kName = "bench_ui_damage_overscan_tools";

void BM_DamageSliderDrag(benchmark::State& state) {
    bench::startToolBenchApplication(kName);
    // Built first, the tool follows the document's publications: the opening and the damage on.
    FilmDamageTool tool(StylingCode::Single);
    tool.init();
    tool.setFixedWidth(250);
    tool.show();
    if (!QTest::qWaitForWindowExposed(&tool)) throw std::runtime_error("the tool was not shown");
    bench::openWithViewport(bench::sceneJpeg("lumivant-bench-damage-12mp.jpg", kWidth, kHeight), kViewWidth, kViewHeight);
    EditorSession& session = EditorSession::instance();
    const auto idle = [&] { return session.currentDocument()->renderer->isIdle(); };
    states::FilmDamage damage;
    damage.enabled = true;
    session.setFilmDamage(damage, true, false);
    pumpUntil(idle);

    SliderTextInput* amount = nullptr;
    for (auto* input : tool.findChildren<SliderTextInput*>())
        if (input->property("tag").toString() == "Dust_amount") amount = input;
    if (amount == nullptr) throw std::runtime_error("no dust amount slider");
    Slider& slider = *amount->slider();

    int commits = 0;
    rx::CompositeDisposable watching;
    watching += session.editSettingsSubject().subscribe([&](const EditSettings&) { ++commits; });
    std::vector<double> steps;
    for (auto _ : state) {
        commits = 0;
        steps = bench::dragBackAndForth(slider, kDrag, kMovePeriod);
        bench::deliverMouse(slider, QEvent::MouseButtonRelease, {slider.width() / 2.0, 5.0}, Qt::NoButton);
        double total = 0;
        for (double ms : steps) total += ms;
        state.SetIterationTime(total / 1000.0 / static_cast<double>(steps.size()));
        pumpUntil(idle);
    }
    const states::FilmDamage stored = session.currentDocument()->editSettings.state.film_damage;
    if (!stored.freeze || stored.patchCount() != 3) state.SkipWithError("the drag did not rebuild the three kinds");
    std::vector<double> sorted = steps;
    std::sort(sorted.begin(), sorted.end());
    double total = 0;
    for (double ms : steps) total += ms;
    state.counters["moves"] = static_cast<double>(steps.size());
    state.counters["commits"] = commits;
    state.counters["patch_states"] = static_cast<double>(stored.patchCount());
    state.counters["gui_ms_mean"] = total / static_cast<double>(steps.size());
    state.counters["gui_ms_median"] = sorted[sorted.size() / 2];
    state.counters["gui_ms_max"] = sorted.back();
    state.SetLabel("12 MP JPEG, 1080p viewport, damage on");
    watching.dispose();
    session.clearDocuments();
    pumpUntil([&] {
        session.purgeRetiredRenderers();
        return session.retiredRenderers().empty();
    });
}
BENCHMARK(BM_DamageSliderDrag)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_OverscanToolBuild(benchmark::State& state) {
    bench::startToolBenchApplication(kName);
    const GateRepository& gates = gate_repository();
    const std::vector<std::uint64_t> keys = gates->filter({});
    std::vector<std::shared_ptr<const OverscanBundleDefinition>> before;
    for (const std::uint64_t key : keys) before.push_back(gates->find(key));
    for (auto _ : state) {
        OverscanTool tool(StylingCode::Single);
        tool.init();
        benchmark::DoNotOptimize(tool.body());
    }
    bool same = gates->filter({}) == keys;
    for (std::size_t i = 0; same && i < keys.size(); ++i) same = gates->find(keys[i]) == before[i];
    if (!same) state.SkipWithError("the gate repository was rebuilt");
    state.counters["gates"] = static_cast<double>(keys.size());
}
BENCHMARK(BM_OverscanToolBuild)->Unit(benchmark::kMillisecond);

} // namespace
