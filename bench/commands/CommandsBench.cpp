// The command registry on the GUI thread, at its full size (one command per command key, 133):
// a key event offered to every command (meant to stay under 1 ms: it runs for each key press and
// release), and a refresh of every enabled predicate (under 1 ms: it runs for every UI state and
// edit-state publication). Each command has a hotkey, a predicate that reads the UI state the way
// the command tables do, and a bound push button and menu action that each refresh touches.
#include "app/UIStateNames.h"
#include "app/UIStateStore.h"
#include "commands/Command.h"
#include "commands/CommandContainer.h"
#include "commands/CommandKeys.h"
#include "commands/CommandManager.h"
#include "ui/widgets/MenuAction.h"

#include <QApplication>
#include <QPushButton>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using namespace lumivant;
using enum HotkeyModifier;

// Set by the benchmark that switches every command off and on again.
bool allOff = false;

// Hotkeys spread over letters, arrows and modifier sets as the tables spread them.
Hotkey hotkeyFor(std::size_t row) {
    static constexpr std::array<int, 12> keys{Qt::Key_A,    Qt::Key_C,    Qt::Key_E,      Qt::Key_F,
                                              Qt::Key_R,    Qt::Key_S,    Qt::Key_V,      Qt::Key_Z,
                                              Qt::Key_Left, Qt::Key_Down, Qt::Key_Return, Qt::Key_1};
    const int key = keys[row % keys.size()];
    switch (row % 4) {
    case 0:
        return Hotkey{{}, key};
    case 1:
        return Hotkey{{Ctrl}, key};
    case 2:
        return Hotkey{{Ctrl, Shift}, key};
    default:
        return Hotkey{{Alt}, key};
    }
}

struct Registry {
    Registry() {
        CommandContainer::installTables([](commands::CommandMap& map) {
            for (std::size_t row = 0; row < ck::allKeys.size(); ++row) {
                commands::addCommand(
                    map, commands::CommandInfo{
                             .key = std::string(ck::allKeys[row]),
                             .ignoreInLineEdit = row % 3 == 0,
                             .title = "Command",
                             .tooltip = "What the command does",
                             .hideWhenDisabled = row % 5 == 0,
                             .hotkey = hotkeyFor(row),
                             .isEnabled =
                                 [row] {
                                     const UIState& state = UIStateStore::instance().state();
                                     return !allOff && (row % 2 == 0 ? state.workspace != workspaces::fullscreenPreview
                                                                     : state.workspace != workspaces::variants);
                                 },
                             .action = [](const CommandArgs&) {},
                         });
            }
        });
        manager = std::make_unique<CommandManager>();
        // In a window that is never shown, as the buttons of a hidden panel.
        for (const auto& [key, command] : manager->registry().commands()) {
            auto* button = new QPushButton(&panel);
            manager->addControl(key, button);
            actions.emplace_back(manager->createMenuAction(key, CommandArgs{}));
        }
        manager->updateCommandStates();
    }
    std::unique_ptr<CommandManager> manager;
    QWidget panel;
    std::vector<std::unique_ptr<MenuAction>> actions;
};

Registry& registry() {
    static Registry* made = [] {
        if (std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "bench_commands";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv); // lives until the process ends, as the registry
        return new Registry;
    }();
    return *made;
}

void BM_KeyEventOfferedToEveryCommand(benchmark::State& state) {
    CommandManager& manager = *registry().manager;
    std::size_t fired = 0;
    for (auto _ : state) {
        // A key no command has: every enabled command is asked and refuses.
        fired += manager.handleKeyEvent(Qt::Key_F12, QEvent::KeyPress) ? 1 : 0;
    }
    state.counters["commands"] = static_cast<double>(manager.registry().commands().size());
    state.counters["fired"] = static_cast<double>(fired);
}
BENCHMARK(BM_KeyEventOfferedToEveryCommand)->Unit(benchmark::kMicrosecond);

void BM_KeyEventThatFires(benchmark::State& state) {
    CommandManager& manager = *registry().manager;
    for (auto _ : state) {
        benchmark::DoNotOptimize(manager.handleKeyEvent(Qt::Key_E, QEvent::KeyPress));
        state.PauseTiming();
        QApplication::processEvents(); // the runs it posted
        state.ResumeTiming();
    }
}
BENCHMARK(BM_KeyEventThatFires)->Unit(benchmark::kMicrosecond);

void BM_RefreshOfEveryPredicate(benchmark::State& state) {
    CommandManager& manager = *registry().manager;
    for (auto _ : state) {
        manager.updateCommandStates();
    }
    state.counters["commands"] = static_cast<double>(manager.registry().commands().size());
}
BENCHMARK(BM_RefreshOfEveryPredicate)->Unit(benchmark::kMicrosecond);

// Every command changes its state at each refresh (as when the workspace changes): every button
// and action is switched, a fifth of them also shown or hidden.
void BM_RefreshThatSwitchesEveryCommand(benchmark::State& state) {
    CommandManager& manager = *registry().manager;
    for (auto _ : state) {
        allOff = !allOff;
        manager.updateCommandStates();
    }
    allOff = true;
    manager.updateCommandStates();
    int disabled = 0;
    for (const QPushButton* button : registry().panel.findChildren<QPushButton*>()) {
        disabled += button->isEnabled() ? 0 : 1;
    }
    state.counters["switched"] = disabled;
    allOff = false;
    manager.updateCommandStates();
}
BENCHMARK(BM_RefreshThatSwitchesEveryCommand)->Unit(benchmark::kMicrosecond);

} // namespace
