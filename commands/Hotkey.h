#pragma once
// A command's hotkey: a set of modifier bits and a Qt key (0: no hotkey).
#include <cstdint>
#include <set>

namespace lumivant {

enum class HotkeyModifier : std::uint8_t { Ctrl = 1, Shift = 2, Alt = 4, Win = 8 };

using HotkeyModifiers = std::set<HotkeyModifier>;

struct Hotkey {
    HotkeyModifiers modifiers;
    int key = 0;
    bool isSet() const { return key != 0; }
};

// The modifier a Qt key stands for (Shift, Control, Meta, Alt); none for any other key.
bool modifierFromKey(int qtKey, HotkeyModifier& modifier);

// True when a pressed key means the hotkey's key: the same key, or the lower-case letter of an
// upper-case letter key.
bool hotkeyKeyMatches(int hotkeyKey, int pressedKey);

} // namespace lumivant
