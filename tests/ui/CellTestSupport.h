#pragma once
// What the cell tests share: a command run as a hotkey runs it, and what a right click on a cell
// opens (the entries of the popup menu, read while it is open and then closed, or one entry
// picked, with the arguments each command entry carries).
#include "app/UIStateStore.h"
#include "commands/CommandArgs.h"
#include "commands/CommandManager.h"
#include "imaging/DisplayScreens.h"
#include "session/RenderState.h"
#include "ui/widgets/DeferredImage_Loaded.h"
#include "ui/widgets/MenuAction.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace lumivant::test {

// Call once the cells are destroyed (no debounce timer of theirs can start a render or a load any
// more): returns when the renders and loads they started have ended and their results have been
// delivered (and dropped), so that none runs on into the next test or into the process's exit.
inline void waitForCellWorkToEnd() {
    EXPECT_TRUE(RenderState::instance().waitUntilIdle(std::chrono::seconds(120)));
    EXPECT_TRUE(QTest::qWaitFor([] { return DeferredImage_Loaded::activeLoads() == 0; }, 120'000));
    QTest::qWait(20);
}

// A cell test's window of that size, filled by `fill` (the list under test), shown and exposed as
// the main window with the screen names known.
inline std::unique_ptr<QWidget> openCellWindow(QSize size, const std::function<void(QWidget&)>& fill = {}) {
    auto window = std::make_unique<QWidget>();
    window->resize(size);
    if (fill) fill(*window);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    UIStateStore::instance().mainWindow = window.get();
    refreshScreenNames();
    return window;
}

// Ends a cell test's window: the cells go first, since a debounce timer of theirs may still start a
// render; then the work they started is waited for.
inline void closeCellWindow(std::unique_ptr<QWidget>& window) {
    UIStateStore::instance().mainWindow = nullptr;
    window.reset();
    waitForCellWorkToEnd();
}

// Returns once a timer of `span` started now has fired: every timer of the GUI thread due before
// it has fired too, however slowly the machine runs.
inline void waitPast(std::chrono::milliseconds span) {
    bool fired = false;
    QTimer::singleShot(span, [&fired] { fired = true; });
    while (!fired)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QApplication::processEvents();
}

// Runs the command and returns once it has run (commands run on a zero-delay timer, and zero-delay
// timers fire in the order they were started), then lets the GUI thread run for `after`.
inline void runCommand(const char* key, std::chrono::milliseconds after = std::chrono::milliseconds(60)) {
    bool ran = false;
    CommandManager::instance().execute(key, CommandArgs{});
    QTimer::singleShot(0, [&ran] { ran = true; });
    while (!ran)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    waitPast(after);
}

struct MenuEntrySeen {
    std::string text;
    bool enabled = false;
    CommandArgs args; // empty for an entry that is not a command
};

// Sends the context-menu event a right click makes; `pick` names an entry to trigger.
inline std::vector<MenuEntrySeen> rightClickMenu(QWidget& cell, const std::string& pick = {}) {
    std::vector<MenuEntrySeen> seen;
    QTimer answer;
    answer.setInterval(10);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (popup == nullptr) {
            return;
        }
        QAction* chosen = nullptr;
        for (QAction* action : popup->actions()) {
            if (action->isSeparator()) continue;
            const auto* command = qobject_cast<MenuAction*>(action);
            seen.push_back(
                {action->text().toStdString(), action->isEnabled(), command ? command->args() : CommandArgs{}});
            if (!pick.empty() && action->text().toStdString() == pick) chosen = action;
        }
        if (chosen != nullptr) chosen->trigger();
        popup->close();
    });
    answer.start();
    const QPoint at(5, 5);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, cell.mapToGlobal(at));
    QApplication::sendEvent(&cell, &event);
    QApplication::processEvents();
    return seen;
}

} // namespace lumivant::test
