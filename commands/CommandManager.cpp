/*
 * Routes key events and requests by key to the commands of one registry. Both subscriptions end in
 * updateCommandStates, so a publication by either subject re-evaluates the whole registry.
 * Requests by key go through command() and test its result for empty before using it. The held
 * modifiers collected from earlier key events are handed to each enabled command with the next
 * ordinary key.
 */
#include "commands/CommandManager.h"

#include "app/Log.h"
#include "app/UIStateStore.h"
#include "commands/Command.h"
#include "session/EditorSession.h"
#include "ui/widgets/MenuAction.h"

namespace lumivant {

namespace {
constexpr std::string_view kCommandManagerTag = "[Commander]";
}

// Built on the first call, so the registry is filled and the subscriptions start then, not at
// program load.
CommandManager& CommandManager::instance() {
    static CommandManager manager;
    return manager;
}

CommandManager::CommandManager() : registry_(std::make_unique<CommandContainer>()) {
    // Filled before subscribing, so a publication finds the commands already registered.
    registry_->init();
    // Neither subject replays: until the next publication every command keeps its initial state.
    subscriptions_ +=
        UIStateStore::instance().uiStateSubject().subscribe([this](const UIState&) { updateCommandStates(); });
    subscriptions_ += EditorSession::instance().editSettingsSubject().subscribe(
        [this](const EditSettings&) { updateCommandStates(); });
}

CommandManager::~CommandManager() {
    // No refresh may reach a registry that is going away.
    subscriptions_.dispose();
    registry_.reset();
}

std::shared_ptr<commands::Command> CommandManager::command(const std::string& key) const { return registry_->get(key); }

bool CommandManager::handleKeyEvent(int key, QEvent::Type type) {
    HotkeyModifier modifier{};
    if (modifierFromKey(key, modifier)) {
        if (type == QEvent::KeyRelease) {
            heldModifiers_.erase(modifier);
        } else if (type == QEvent::KeyPress) {
            // A set, so the repeated presses of a held key leave one entry and a single release
            // removes it.
            heldModifiers_.insert(modifier);
        }
        return false;
    }
    bool handled = false;
    for (const auto& [commandKey, command] : registry_->commands()) {
        if (command->isEnabled()) {
            // The call stands before "|| handled" on purpose: the other way round, the first
            // command that fired would short-circuit the rest.
            handled = command->handleKeyEvent(key, type, heldModifiers_) || handled;
        }
    }
    return handled;
}

void CommandManager::updateCommandStates() { registry_->updateStates(); }

void CommandManager::addControl(const std::string& key, QAbstractButton* button, QObject* receiver, const char* slot) {
    const std::shared_ptr<commands::Command> found = command(key);
    if (!found) {
        log(levels::error, kCommandManagerTag, "Unable to add control - command not found");
        return;
    }
    found->addControl(button, receiver, slot);
}

MenuAction* CommandManager::createMenuAction(const std::string& key, const CommandArgs& args) {
    const std::shared_ptr<commands::Command> found = command(key);
    if (!found) {
        return nullptr;
    }
    // Without a parent nothing deletes the action until the caller gives it one, as addCommandItem
    // does with its menu.
    auto* action = new MenuAction(found.get(), nullptr);
    action->setArgs(args);
    found->addAction(action);
    return action;
}

void CommandManager::execute(const std::string& key, const CommandArgs& args) {
    const std::shared_ptr<commands::Command> found = command(key);
    if (!found) {
        log(levels::error, kCommandManagerTag, "Unknown command: " + key);
        return;
    }
    found->execute(args);
}

} // namespace lumivant
