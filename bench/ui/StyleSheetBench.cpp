// The application's style sheet: loading and substituting the shipped sheet (meant to stay under
// 5 ms, it runs on the GUI thread at start-up and for each main window), applying it to a window
// of 500 widgets, and what a change of one dynamic property costs: the counter "repolished" says
// how many widgets the style polished again for it (one for a re-polished widget; the buttons of
// a button-row switch for its new value).
#include "ui/widgets/ButtonRowSwitch.h"
#include "ui/widgets/ComboBox.h"
#include "ui/widgets/IconButton.h"
#include "ui/widgets/StyleSheet.h"

#include "support/OffscreenApplication.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QProxyStyle>
#include <QPushButton>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

using namespace lumivant;

// Counts the widgets the style sheet's base style is asked to polish.
class CountingStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    void polish(QWidget* widget) override {
        ++polished;
        QProxyStyle::polish(widget);
    }
    using QProxyStyle::polish;
    long polished = 0;
};

CountingStyle& countingStyle() {
    static CountingStyle* style = [] {
        bench::makeOffscreenApplication("bench_ui_style_sheet");
        auto* counting = new CountingStyle;
        QApplication::setStyle(counting);
        loadAppStyleSheet();
        return counting;
    }();
    return *style;
}

// A window of 500 widgets of the kinds a tools panel holds: labels, push buttons, icon buttons,
// combo boxes and switches, in rows of ten.
std::unique_ptr<QWidget> fiveHundredWidgets() {
    auto window = std::make_unique<QWidget>();
    auto* column = new QVBoxLayout(window.get());
    int made = 0;
    for (int row = 0; made < 500; ++row) {
        auto* line = new QHBoxLayout;
        column->addLayout(line);
        for (int i = 0; i < 10 && made < 500; ++i, ++made) {
            switch ((row + i) % 5) {
            case 0:
                line->addWidget(new QLabel(QStringLiteral("Label %1").arg(made)));
                break;
            case 1:
                line->addWidget(new QPushButton(QStringLiteral("Button")));
                break;
            case 2:
                line->addWidget(new IconButton("iconButton22", "resetButton"));
                break;
            case 3:
                line->addWidget(new ComboBox);
                break;
            default: {
                auto* label = new QLabel(QStringLiteral("Caption"));
                label->setProperty("pressed", false);
                line->addWidget(label);
            }
            }
        }
    }
    return window;
}

void BM_LoadShippedSheet(benchmark::State& state) {
    countingStyle();
    for (auto _ : state) {
        loadAppStyleSheet();
        benchmark::DoNotOptimize(appStyleSheet().size());
    }
    state.counters["chars"] = static_cast<double>(appStyleSheet().size());
}
BENCHMARK(BM_LoadShippedSheet)->Unit(benchmark::kMillisecond);

void BM_SubstituteShippedSheet(benchmark::State& state) {
    countingStyle();
    QFile file(QStringLiteral(":/desktop.qss"));
    file.open(QIODevice::ReadOnly | QIODevice::Text);
    const QString raw = QString::fromUtf8(file.readAll());
    for (auto _ : state) {
        benchmark::DoNotOptimize(substituteStyleSheetVariables(raw).size());
    }
}
BENCHMARK(BM_SubstituteShippedSheet)->Unit(benchmark::kMillisecond);

void BM_ApplySheetToFiveHundredWidgets(benchmark::State& state) {
    CountingStyle& style = countingStyle();
    auto window = fiveHundredWidgets();
    window->show();
    long polished = 0;
    for (auto _ : state) {
        state.PauseTiming();
        window->setStyleSheet(QString());
        QApplication::processEvents();
        const long before = style.polished;
        state.ResumeTiming();
        window->setStyleSheet(appStyleSheet());
        state.PauseTiming();
        polished = style.polished - before;
        state.ResumeTiming();
    }
    state.counters["repolished"] = static_cast<double>(polished);
}
BENCHMARK(BM_ApplySheetToFiveHundredWidgets)->Unit(benchmark::kMillisecond);

void BM_PropertyChangeOfOneWidget(benchmark::State& state) {
    CountingStyle& style = countingStyle();
    auto window = fiveHundredWidgets();
    window->setStyleSheet(appStyleSheet());
    window->show();
    QApplication::processEvents();
    auto* label = window->findChildren<QLabel*>().back();
    bool pressed = false;
    const long before = style.polished;
    for (auto _ : state) {
        pressed = !pressed;
        label->setProperty("pressed", pressed);
        label->style()->unpolish(label);
        label->style()->polish(label);
    }
    state.counters["repolished"] =
        benchmark::Counter(static_cast<double>(style.polished - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PropertyChangeOfOneWidget)->Unit(benchmark::kMicrosecond);

void BM_SwitchValueInAStyledWindow(benchmark::State& state) {
    CountingStyle& style = countingStyle();
    auto window = fiveHundredWidgets();
    auto* row = new ButtonRowSwitch({{"presets", "Film Presets", nullptr}, {"snapshots", "Snapshots", nullptr}}, 115,
                                    "presets", window.get());
    window->setStyleSheet(appStyleSheet());
    window->show();
    QApplication::processEvents();
    bool presets = true;
    const long before = style.polished;
    for (auto _ : state) {
        presets = !presets;
        row->setValue(presets ? "presets" : "snapshots");
    }
    state.counters["repolished"] =
        benchmark::Counter(static_cast<double>(style.polished - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SwitchValueInAStyledWindow)->Unit(benchmark::kMicrosecond);

} // namespace
