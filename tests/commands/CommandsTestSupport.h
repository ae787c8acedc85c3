#pragma once
// What the command tests share: one application per process whose event delivery catches what a
// command's action throws (as the program's own application object does), the UI state store
// ready to publish, and a fresh command manager over an empty registry.
#include "app/UIStateStore.h"
#include "commands/CommandContainer.h"
#include "commands/CommandManager.h"

#include "support/TestApplication.h"

#include <QApplication>

#include <exception>
#include <string>
#include <vector>

namespace lumivant::test {

class CatchingApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& e) {
            caught.emplace_back(e.what());
        }
        return false;
    }
    std::vector<std::string> caught;
};

// Never destroyed: commands, widgets and the application-wide manager may outlive a test.
inline CatchingApplication& commandsApplication() {
    static CatchingApplication* const app = [] {
        CatchingApplication* created = makeTestApplication<CatchingApplication>("commands-test").release();
        UIStateStore::instance().ready = true;
        return created;
    }();
    return *app;
}

// The first member of a fixture whose members are widgets.
struct WithCommandsApplication {
    WithCommandsApplication() { commandsApplication(); }
};

// A manager of its own with no command tables installed; add commands with registry().add.
inline std::unique_ptr<CommandManager> emptyCommandManager() {
    commandsApplication();
    CommandContainer::installTables({});
    return std::make_unique<CommandManager>();
}

} // namespace lumivant::test
