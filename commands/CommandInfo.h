#pragma once
// One row of a command table: everything a command is built from. Copied into the command, which
// never changes it.
#include "commands/CommandArgs.h"
#include "commands/Hotkey.h"

#include <functional>
#include <string>

namespace lumivant::commands {

struct CommandInfo {
    std::string key{};             // "ck." + area + action
    bool initiallyEnabled = true;  // kept for the whole run when there is no isEnabled predicate
    bool onlyInLineEdit = false;   // a key press counts only while a QLineEdit has the focus
    bool ignoreInLineEdit = false; // presses and releases are ignored while a QLineEdit has the focus
    bool onKeyPress = true;        // fires on press; the held modifiers must equal the hotkey's
    bool onKeyRelease = false;     // fires on release, whatever modifiers are held
    std::string title{};           // text of menu actions, and of bound buttons with titleAsButtonText
    bool titleAsButtonText = false;
    std::string tooltip{};         // of bound buttons, completed with the hotkey text
    std::string feedbackText{};    // a toast after every run when not empty
    bool hideWhenDisabled = false; // bound buttons and actions are hidden while disabled
    Hotkey hotkey{};
    std::function<bool()> isEnabled{};                // re-evaluated on every refresh of the command states
    std::function<bool()> keyGate{};                  // asked only for key events; absent counts as open
    std::function<void(const CommandArgs&)> action{}; // absent: running only emits act()
};

} // namespace lumivant::commands
