/*
 * Decides for each key event whether a popup owns it, from two remembered keys: one set by a
 * ShortcutOverride for the next press, one set by a taken press for its release. Delivery asks
 * decide once per event and shares the answer with that event's nested delivery.
 */
#include "app/PopupKeyGuard.h"

#include "commands/Hotkey.h"

namespace lumivant {

namespace {
bool isModifierKey(int key) {
    HotkeyModifier modifier{};
    return modifierFromKey(key, modifier);
}
} // namespace

PopupKeyGuard::Delivery::Delivery(PopupKeyGuard& guard, const QKeyEvent& event, bool popupOpen) : guard_(guard) {
    // The same address means the same event, still being delivered. Asking decide again would find
    // overriddenKey_ already cleared and could let the press through.
    if (guard_.delivering_ == &event) {
        taken_ = guard_.deliveringTaken_;
        return;
    }
    taken_ = guard_.decide(event.type(), event.key(), popupOpen);
    if (guard_.delivering_ == nullptr) {
        outermost_ = true;
        guard_.delivering_ = &event;
        guard_.deliveringTaken_ = taken_;
    }
}

PopupKeyGuard::Delivery::~Delivery() {
    // Forgotten at once, since a later event may be created at the same address.
    if (outermost_) {
        guard_.delivering_ = nullptr;
    }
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

void PopupKeyGuard::deactivated() { overriddenKey_ = 0; }

} // namespace lumivant
