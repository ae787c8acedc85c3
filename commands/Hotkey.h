#pragma once
// A command's hotkey: a set of modifier bits and a Qt key (0: no hotkey), and how key events are
// compared with it.
#include <cstdint>
#include <initializer_list>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace lumivant {

enum class HotkeyModifier : std::uint8_t { Ctrl = 1, Shift = 2, Alt = 4, Win = 8 };

// The modifier keys held down.
using HotkeyModifiers = std::set<HotkeyModifier>;

struct Hotkey {
    std::uint8_t modifiers = 0; // HotkeyModifier bits: Ctrl+Shift is 3
    int key = 0;

    constexpr Hotkey() = default;
    constexpr Hotkey(std::initializer_list<HotkeyModifier> modifierSet, int qtKey) : key(qtKey) {
        for (const HotkeyModifier modifier : modifierSet) {
            modifiers |= static_cast<std::uint8_t>(modifier);
        }
    }

    constexpr bool has(HotkeyModifier modifier) const { return (modifiers & static_cast<std::uint8_t>(modifier)) != 0; }
    bool isSet() const { return key != 0; }
    // hotkeyKeyMatches of this hotkey's key and the event key.
    bool matchesKey(int eventKey) const;
    // The held set must be exactly this hotkey's set: an extra modifier prevents a match.
    bool matchesModifiers(const HotkeyModifiers& held) const;
    bool matches(int eventKey, const HotkeyModifiers& held) const;
    // "Win+", "Ctrl+", "Alt+", "Shift+" for the modifiers held, then the key's portable text
    // ("Ctrl+Shift+Z"); empty without a key, whatever the modifiers.
    std::string toString() const;
};

// The modifier a Qt key stands for (Shift, Control, Alt, and Meta or either Super key for Win:
// X11 may report the Windows key as Super); none for any other key.
bool modifierFromKey(int qtKey, HotkeyModifier& modifier);
// The modifiers held as a key event's Qt keyboard modifier bits name them (Meta for Win).
HotkeyModifiers modifiersFromKeyboardState(int qtModifiers);

// From a Latin letter key to the keys that count as it: the Cyrillic letter that the Russian
// layout puts on the same physical key, so hotkeys keep working with that layout switched on.
const std::unordered_map<int, std::vector<int>>& layoutKeyAliases();

// True when an event key means the hotkey's key: the same key, the lower-case letter of an
// upper-case letter key, or one of the key's layout aliases. The rules apply to the event key only.
bool hotkeyKeyMatches(int hotkeyKey, int eventKey);

} // namespace lumivant
