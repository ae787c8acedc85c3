/*
 * Turns the program's command tables into a list of keys that can be typed on an X server. Each
 * set hotkey of an editor or global command goes through keysymOf, and commands that share a
 * keysym and modifiers are gathered into one key. Commands that cannot be typed are set aside by
 * name for the caller.
 */
#include "TableKeys.h"

#include "XSession.h"
#include "commands/Command.h"
#include "commands/handlers/CommandTables.h"

#include <X11/keysym.h>

#include <QtCore/qnamespace.h>

#include <map>
#include <set>
#include <tuple>

namespace lumivant::program {

std::optional<std::uint32_t> keysymOf(int qtKey) {
    // Latin letters and digits: Qt names the upper-case letter, the key types the lower-case one.
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return XK_a + static_cast<std::uint32_t>(qtKey - Qt::Key_A);
    // Digits run in sequence in both sets, so the distance from 0 carries over: Qt's Key_7 is 7
    // past Key_0 and gives XK_0 + 7, which is XK_7.
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return XK_0 + static_cast<std::uint32_t>(qtKey - Qt::Key_0);
    static const std::map<int, std::uint32_t> named{
        {Qt::Key_Space, XK_space},         {Qt::Key_Return, XK_Return}, {Qt::Key_Enter, XK_KP_Enter},
        {Qt::Key_Escape, XK_Escape},       {Qt::Key_Backspace, XK_BackSpace}, {Qt::Key_Delete, XK_Delete},
        {Qt::Key_Tab, XK_Tab},             {Qt::Key_Up, XK_Up},         {Qt::Key_Down, XK_Down},
        {Qt::Key_Left, XK_Left},           {Qt::Key_Right, XK_Right},   {Qt::Key_Home, XK_Home},
        {Qt::Key_End, XK_End},             {Qt::Key_PageUp, XK_Prior},  {Qt::Key_PageDown, XK_Next},
        {Qt::Key_Plus, XK_plus},           {Qt::Key_Minus, XK_minus},   {Qt::Key_Equal, XK_equal},
        {Qt::Key_Comma, XK_comma},         {Qt::Key_Period, XK_period}, {Qt::Key_Slash, XK_slash},
        {Qt::Key_BracketLeft, XK_bracketleft}, {Qt::Key_BracketRight, XK_bracketright}};
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12) return XK_F1 + static_cast<std::uint32_t>(qtKey - Qt::Key_F1);
    const auto found = named.find(qtKey);
    if (found == named.end()) return std::nullopt;
    return found->second;
}

std::vector<TableKey> editorTableKeys(std::vector<std::string>* untyped) {
    commands::CommandMap map;
    commands::addAllCommandsTo(map);
    // The map orders by keysym, then modifiers, and the set orders the names, so the result does
    // not depend on the order in which the commands are visited.
    std::map<std::tuple<std::uint32_t, unsigned>, std::set<std::string>> keys;
    for (const auto& [name, command] : map) {
        const Hotkey& hotkey = command->hotkey();
        if (!hotkey.isSet()) continue;
        // Searching backwards from position 0 can match only at the start, so this tests the
        // prefix.
        if (name.rfind("ck.editor.", 0) != 0 && name.rfind("ck.global.", 0) != 0) continue;
        const std::optional<std::uint32_t> keysym = keysymOf(hotkey.key);
        // Modifier has no bit for Win, so such a hotkey is set aside even when its key has a
        // keysym; typing it without Win would be another key.
        if (!keysym || hotkey.has(HotkeyModifier::Win)) {
            if (untyped != nullptr) untyped->push_back(name);
            continue;
        }
        unsigned modifiers = kNoModifier;
        if (hotkey.has(HotkeyModifier::Ctrl)) modifiers |= kCtrl;
        if (hotkey.has(HotkeyModifier::Shift)) modifiers |= kShift;
        if (hotkey.has(HotkeyModifier::Alt)) modifiers |= kAlt;
        keys[{*keysym, modifiers}].insert(name);
    }
    std::vector<TableKey> result;
    for (const auto& [key, names] : keys) {
        std::string joined;
        for (const std::string& name : names) joined += (joined.empty() ? "" : " / ") + name;
        result.push_back({std::get<0>(key), std::get<1>(key), joined});
    }
    return result;
}

} // namespace lumivant::program
