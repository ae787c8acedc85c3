#include "commands/Command.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace lumivant {

bool modifierFromKey(int qtKey, HotkeyModifier& modifier) {
    switch (qtKey) {
    case Qt::Key_Shift: modifier = HotkeyModifier::Shift; return true;
    case Qt::Key_Control: modifier = HotkeyModifier::Ctrl; return true;
    case Qt::Key_Meta: modifier = HotkeyModifier::Win; return true;
    case Qt::Key_Alt: modifier = HotkeyModifier::Alt; return true;
    default: return false;
    }
}

bool hotkeyKeyMatches(int hotkeyKey, int pressedKey) {
    if (pressedKey == hotkeyKey) {
        return true;
    }
    const bool upperLetter = hotkeyKey >= Qt::Key_A && hotkeyKey <= Qt::Key_Z;
    return upperLetter && pressedKey == hotkeyKey + ('a' - 'A');
}

commands::Command::Command(Definition definition) : definition_(std::move(definition)), enabled_(definition_.enabled) {}

void commands::Command::updateState() {
    if (definition_.isEnabled) {
        setEnabled(definition_.isEnabled());
    }
}

bool commands::Command::handleKeyEvent(int key, QEvent::Type type, const HotkeyModifiers& held) {
    if (QApplication::activePopupWidget() != nullptr || !definition_.hotkey.isSet() || !enabled_) {
        return false;
    }
    if (!hotkeyKeyMatches(definition_.hotkey.key, key)) {
        return false;
    }
    const bool fires = type == QEvent::KeyPress ? !definition_.fireOnRelease && held == definition_.hotkey.modifiers
                                                : type == QEvent::KeyRelease && definition_.fireOnRelease;
    if (fires) {
        execute(CommandArgs{});
    }
    return fires;
}

void commands::Command::execute(const CommandArgs& args) {
    // Never synchronous: the action runs after the current event has been handled.
    QTimer::singleShot(0, this, [this, args] {
        if (definition_.action) {
            definition_.action(args);
        }
        emit act();
    });
}

} // namespace lumivant
