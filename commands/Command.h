#pragma once
// One named user action: its key ("ck." + area + action), title, hotkey, enabled predicate and
// action. Lives on the GUI thread.
#include "commands/CommandArgs.h"
#include "commands/Hotkey.h"

#include <QObject>
#include <QEvent>

#include <functional>
#include <string>

namespace lumivant {
// In a namespace of its own: the GPU library's base class is lumivant::Command.
namespace commands {

class Command : public QObject {
    Q_OBJECT
public:
    using Action = std::function<void(const CommandArgs&)>;
    using Predicate = std::function<bool()>;

    struct Definition {
        std::string key{};
        std::string title{};
        std::string tooltip{};
        Hotkey hotkey{};
        bool fireOnRelease = false; // the hotkey fires on release instead of press
        bool enabled = true;        // initial enabled state
        Predicate isEnabled{};      // re-evaluated on every refresh when set
        Action action{};
    };

    explicit Command(Definition definition);

    const std::string& key() const { return definition_.key; }
    const std::string& title() const { return definition_.title; }
    const std::string& tooltip() const { return definition_.tooltip; }
    const Hotkey& hotkey() const { return definition_.hotkey; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    // Re-evaluates the enabled predicate, when the command has one.
    void updateState();

    // Offers a key press or release with the held modifiers; true when the command fired.
    bool handleKeyEvent(int key, QEvent::Type type, const HotkeyModifiers& held);

    // Copies the arguments and runs the action on a later turn of the event loop, then emits act().
    void execute(const CommandArgs& args);

signals:
    void act();

private:
    Definition definition_;
    bool enabled_;
};

} // namespace commands
} // namespace lumivant
