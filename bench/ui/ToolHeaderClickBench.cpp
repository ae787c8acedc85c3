// A click on a side-panel tool's header on two cores (offscreen): the tool collapses or expands,
// and the new state is stored and written with the three settings files, each to a temporary
// name renamed over the old one (wanted: 20 ms or less per click, files included). The settings
// live in a private temporary data folder.
#include "ui/Tool.h"
#include "ui/ToolHeader.h"
#include "ui/widgets/StyleSheet.h"

#include "support/OffscreenApplication.h"
#include "support/TempFolder.h"
#include "support/TwoCores.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using namespace lumivant;

// A tool with a few rows of content, as the organiser and adjustment tools have.
class RowsTool : public Tool {
public:
    RowsTool() : Tool(StylingCode::Single, true) {}
    void addContents() override {
        for (int i = 0; i < 6; ++i) bodyLayout()->addWidget(new QLabel(QStringLiteral("Row %1").arg(i)));
    }
    void setupControls() override {}
    std::string toolName() const override { return "Header Click Bench Tool"; }
};

void startUp() {
    static const bool started = [] {
        bench::keepToTwoCores();
        const std::string home = bench::freshFolder("lumivant-bench-tool-header").string();
        ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
        bench::makeOffscreenApplication("bench_ui_tool_header");
        loadAppStyleSheet();
        qApp->setStyleSheet(appStyleSheet());
        return true;
    }();
    (void)started;
}

void BM_ToolHeaderClick(benchmark::State& state) {
    startUp();
    RowsTool tool;
    tool.init();
    tool.setFixedWidth(250);
    tool.show();
    QApplication::processEvents();
    ToolHeader& header = *tool.header();
    const QPoint free(header.width() / 2, header.height() / 2);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        QTest::mouseClick(&header, Qt::LeftButton, {}, free);
        QApplication::processEvents(); // the re-polished header and the body drawn
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(BM_ToolHeaderClick)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace
