/*
 * Translates Qt key codes and modifier bits into the program's own modifier set and decides
 * whether a key event fits a hotkey. A match needs two independent answers: the key, compared with
 * some tolerance for letter case and keyboard layout, and the modifiers, compared exactly.
 */
#include "commands/Hotkey.h"

#include <QKeySequence>

#include <algorithm>
#include <utility>

namespace lumivant {

// On false the output is left untouched, so callers may read it only after true.
bool modifierFromKey(int qtKey, HotkeyModifier& modifier) {
    switch (qtKey) {
    case Qt::Key_Shift:
        modifier = HotkeyModifier::Shift;
        return true;
    case Qt::Key_Control:
        modifier = HotkeyModifier::Ctrl;
        return true;
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
        modifier = HotkeyModifier::Win;
        return true;
    case Qt::Key_Alt:
        modifier = HotkeyModifier::Alt;
        return true;
    default:
        return false;
    }
}

HotkeyModifiers modifiersFromKeyboardState(int qtModifiers) {
    HotkeyModifiers held;
    const std::pair<Qt::KeyboardModifier, HotkeyModifier> bits[] = {{Qt::ControlModifier, HotkeyModifier::Ctrl},
                                                                     {Qt::ShiftModifier, HotkeyModifier::Shift},
                                                                     {Qt::AltModifier, HotkeyModifier::Alt},
                                                                     {Qt::MetaModifier, HotkeyModifier::Win}};
    // Bits outside this table are ignored: Control together with Qt's keypad bit gives just Ctrl.
    for (const auto& [bit, modifier] : bits) {
        if ((qtModifiers & bit) != 0) {
            held.insert(modifier);
        }
    }
    return held;
}

const std::unordered_map<int, std::vector<int>>& layoutKeyAliases() {
    // Qt reports a letter key as the code point of its upper-case letter.
    static const std::unordered_map<int, std::vector<int>> aliases{
        {Qt::Key_Q, {0x0419}}, {Qt::Key_W, {0x0426}}, {Qt::Key_R, {0x041A}}, {Qt::Key_A, {0x0424}},
        {Qt::Key_Z, {0x042F}}, {Qt::Key_L, {0x0414}}, {Qt::Key_U, {0x0413}}, {Qt::Key_I, {0x0428}},
        {Qt::Key_S, {0x042B}}, {Qt::Key_C, {0x0421}}, {Qt::Key_V, {0x041C}}, {Qt::Key_E, {0x0423}},
        {Qt::Key_F, {0x0410}},
    };
    return aliases;
}

bool hotkeyKeyMatches(int hotkeyKey, int eventKey) {
    if (eventKey == hotkeyKey) {
        return true;
    }
    // Lower and upper case lie 32 apart: an event key 'q' (113) becomes 81, which is Qt::Key_Q.
    // The range test keeps other keys from being shifted onto a letter.
    if (eventKey >= 'a' && eventKey <= 'z' && eventKey - ('a' - 'A') == hotkeyKey) {
        return true;
    }
    const auto& aliases = layoutKeyAliases();
    const auto found = aliases.find(hotkeyKey);
    // Letters without an entry end here with false; the end test must precede the use of
    // found->second.
    return found != aliases.end() && std::ranges::find(found->second, eventKey) != found->second.end();
}

bool Hotkey::matchesKey(int eventKey) const { return hotkeyKeyMatches(key, eventKey); }

bool Hotkey::matchesModifiers(const HotkeyModifiers& held) const {
    // Folds the set into the same bit form as the hotkey's mask. Ctrl and Shift held give 1 | 2 =
    // 3; with Alt as well it is 7, which no longer equals 3. An empty set gives 0 and fits only a
    // hotkey without modifiers.
    std::uint8_t heldBits = 0;
    for (const HotkeyModifier modifier : held) {
        heldBits |= static_cast<std::uint8_t>(modifier);
    }
    return heldBits == modifiers;
}

bool Hotkey::matches(int eventKey, const HotkeyModifiers& held) const {
    return matchesKey(eventKey) && matchesModifiers(held);
}

std::string Hotkey::toString() const {
    if (!isSet()) {
        return {};
    }
    // This order, not the bit values, fixes the text: Win has the highest bit but is written
    // first.
    static constexpr std::pair<HotkeyModifier, const char*> prefixes[] = {
        {HotkeyModifier::Win, "Win+"},
        {HotkeyModifier::Ctrl, "Ctrl+"},
        {HotkeyModifier::Alt, "Alt+"},
        {HotkeyModifier::Shift, "Shift+"},
    };
    std::string text;
    for (const auto& [modifier, prefix] : prefixes) {
        if (has(modifier)) {
            text += prefix;
        }
    }
    // Only the bare key goes to QKeySequence, since the modifiers are already written; the
    // portable form does not vary with the user's language.
    return text + QKeySequence(key).toString(QKeySequence::PortableText).toStdString();
}

} // namespace lumivant
