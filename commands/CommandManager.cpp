#include "commands/CommandManager.h"

#include "app/Log.h"
#include "app/UIStateStore.h"
#include "commands/Command.h"

namespace lumivant {

namespace {
constexpr std::string_view kTag = "[Commander]";
}

CommandManager& CommandManager::instance() {
    struct Holder {
        CommandManager manager;
        rx::Disposable uiStateSubscription;
        Holder() {
            // Every publication of UIState re-evaluates the enabled state of all commands.
            uiStateSubscription = UIStateStore::instance().uiStateSubject().subscribe(
                [this](const UIState&) { manager.updateCommandStates(); });
        }
    };
    static Holder holder;
    return holder.manager;
}

CommandManager::CommandManager() = default;
CommandManager::~CommandManager() = default;

void CommandManager::add(std::shared_ptr<commands::Command> command) {
    if (command) {
        const std::string key = command->key();
        registry_[key] = std::move(command);
    }
}

std::shared_ptr<commands::Command> CommandManager::command(const std::string& key) const {
    const auto found = registry_.find(key);
    if (found == registry_.end()) {
        log(levels::error, kTag, "Command not found:", key);
        return nullptr;
    }
    return found->second;
}

bool CommandManager::handleKeyEvent(int key, QEvent::Type type) {
    HotkeyModifier modifier{};
    if (modifierFromKey(key, modifier)) {
        if (type == QEvent::KeyRelease) {
            heldModifiers_.erase(modifier);
        } else if (type == QEvent::KeyPress) {
            heldModifiers_.insert(modifier);
        }
        return false;
    }
    bool handled = false;
    for (const auto& [commandKey, command] : registry_) {
        if (command->isEnabled()) {
            handled = command->handleKeyEvent(key, type, heldModifiers_) || handled;
        }
    }
    return handled;
}

void CommandManager::updateCommandStates() {
    for (const auto& [commandKey, command] : registry_) {
        command->updateState();
    }
}

void CommandManager::execute(const std::string& key, const CommandArgs& args) {
    const std::shared_ptr<commands::Command> found = command(key);
    if (!found) {
        log(levels::error, kTag, "Unknown command: " + key);
        return;
    }
    found->execute(args);
}

} // namespace lumivant
