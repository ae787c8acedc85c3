#include "app/PopupKeyGuard.h"

#include "commands/Hotkey.h"

namespace lumivant {

namespace {
bool isModifierKey(int key) {
    HotkeyModifier modifier{};
    return modifierFromKey(key, modifier);
}
} // namespace

bool PopupKeyGuard::takenByPopup(const QKeyEvent& event, bool popupOpen) {
    if (&event == lastEvent_ && event.type() == lastType_ && event.key() == lastKey_ &&
        event.timestamp() == lastTimestamp_) {
        return lastTaken_;
    }
    lastEvent_ = &event;
    lastType_ = event.type();
    lastKey_ = event.key();
    lastTimestamp_ = event.timestamp();
    lastTaken_ = decide(event.type(), event.key(), popupOpen);
    return lastTaken_;
}

bool PopupKeyGuard::decide(QEvent::Type type, int key, bool popupOpen) {
    if (key == 0 || isModifierKey(key)) {
        return false;
    }
    switch (type) {
    case QEvent::ShortcutOverride:
        if (popupOpen) {
            overriddenKey_ = key;
        }
        return popupOpen;
    case QEvent::KeyPress: {
        const bool taken = popupOpen || key == overriddenKey_;
        overriddenKey_ = 0;
        if (taken) {
            pressedKey_ = key;
        } else if (key == pressedKey_) {
            pressedKey_ = 0; // pressed again outside a popup: the earlier release never came
        }
        return taken;
    }
    case QEvent::KeyRelease:
        if (key == pressedKey_) {
            pressedKey_ = 0;
            return true;
        }
        return popupOpen;
    default:
        return false;
    }
}

void PopupKeyGuard::reset() {
    overriddenKey_ = pressedKey_ = 0;
    lastEvent_ = nullptr;
}

} // namespace lumivant
