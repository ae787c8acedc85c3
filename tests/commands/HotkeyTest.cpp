// Hotkeys: the text shown in tooltips, the key rules (lower-case letters, the Russian layout's
// letters on the same keys), the modifier keys, and the command keys.
#include "commands/CommandKeys.h"
#include "commands/Hotkey.h"

#include "CommandsTestSupport.h"

#include <gtest/gtest.h>

#include <set>

using namespace lumivant;

namespace {
using enum HotkeyModifier;
}

// The order is Win, Ctrl, Alt, Shift, whatever order the set was written in: {Shift, Ctrl} with Z
// gives "Ctrl+Shift+Z". Without a key the text is empty, even when modifiers are set.
TEST(Hotkey, TextNamesTheModifiersInFixedOrderThenTheKey) {
    test::commandsApplication();
    const struct {
        Hotkey hotkey;
        const char* text;
    } cases[] = {
        {{{Ctrl}, Qt::Key_Z}, "Ctrl+Z"},
        {{{Shift, Ctrl}, Qt::Key_Z}, "Ctrl+Shift+Z"},
        {{{Shift, Alt, Ctrl, Win}, Qt::Key_F1}, "Win+Ctrl+Alt+Shift+F1"},
        {{{Alt}, Qt::Key_Return}, "Alt+Return"},
        {{{}, Qt::Key_Escape}, "Esc"},
        {{{}, Qt::Key_Space}, "Space"},
        {{{Ctrl, Shift}, 0}, ""},
        {{{}, 0}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.hotkey.toString(), c.text);
    }
}

// The event key may equal the hotkey's key, be its lower-case letter or be its layout alias.
// Lower-case letters lie 32 above the capitals: 'z' is 122, and 122 - 32 = 90 is Key_Z. The
// subtraction holds for letters only, or '{' (123) would match Key_BracketLeft (91).
TEST(Hotkey, EventKeysMatchByEqualityLowerCaseOrLayoutAlias) {
    const struct {
        int hotkeyKey;
        int eventKey;
        bool matches;
    } cases[] = {
        {Qt::Key_Z, Qt::Key_Z, true},      {Qt::Key_Z, 'z', true},  {Qt::Key_A, 'a', true},
        {Qt::Key_Z, 1071, true},  // Cyrillic YA, on the Z key
        {Qt::Key_A, 1060, true},  // Cyrillic EF, on the A key
        {Qt::Key_Y, 1071, false}, // Y has no alias
        {Qt::Key_Z, 1060, false}, // another letter's alias
        {'z', Qt::Key_Z, false},  // the rules apply to the event key only
        {1071, Qt::Key_Z, false},          {Qt::Key_Z, 'y', false}, {Qt::Key_Escape, Qt::Key_Escape, true},
        {Qt::Key_BracketLeft, '{', false}, // 91 + 32: not a lower-case letter
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hotkeyKeyMatches(c.hotkeyKey, c.eventKey), c.matches) << c.hotkeyKey << " / " << c.eventKey;
    }
    // The whole alias table: letter, Cyrillic capital on the same key.
    const std::pair<int, int> aliases[] = {{'Q', 1049}, {'W', 1062}, {'R', 1050}, {'A', 1060}, {'Z', 1071},
                                           {'L', 1044}, {'U', 1043}, {'I', 1064}, {'S', 1067}, {'C', 1057},
                                           {'V', 1052}, {'E', 1059}, {'F', 1040}};
    // With the sizes equal and each listed pair matching, an alias added to the table fails here
    // until it is listed too.
    EXPECT_EQ(layoutKeyAliases().size(), std::size(aliases));
    for (const auto& [letter, cyrillic] : aliases) {
        EXPECT_TRUE(hotkeyKeyMatches(letter, cyrillic)) << letter;
    }
}

// Both directions count: an extra held modifier prevents the match just as a missing one does.
TEST(Hotkey, ModifiersMustEqualTheHeldSetExactly) {
    const Hotkey undo{{Ctrl}, Qt::Key_Z};
    EXPECT_TRUE(undo.matches(Qt::Key_Z, {Ctrl}));
    EXPECT_FALSE(undo.matches(Qt::Key_Z, {Ctrl, Shift}));
    EXPECT_FALSE(undo.matches(Qt::Key_Z, {}));
    EXPECT_FALSE(undo.matches(Qt::Key_Y, {Ctrl}));
    const Hotkey plain{{}, Qt::Key_P};
    // The lower-case rule applies through matches() as well, not only in hotkeyKeyMatches.
    EXPECT_TRUE(plain.matches('p', {}));
    EXPECT_FALSE(plain.matches(Qt::Key_P, {Alt})) << "a hotkey without modifiers fires only while none is held";
}

TEST(Hotkey, ModifierKeysIncludingBothSuperKeysForWin) {
    const struct {
        int key;
        bool isModifier;
        HotkeyModifier modifier;
    } cases[] = {
        {Qt::Key_Control, true, Ctrl}, {Qt::Key_Shift, true, Shift}, {Qt::Key_Alt, true, Alt},
        {Qt::Key_Meta, true, Win},     {Qt::Key_Super_L, true, Win}, {Qt::Key_Super_R, true, Win},
        {Qt::Key_Z, false, Ctrl},      {Qt::Key_AltGr, false, Ctrl}, {Qt::Key_CapsLock, false, Ctrl},
    };
    // The modifier is compared only for modifier keys; the Ctrl in the last three rows is a
    // filler. AltGr and CapsLock count as ordinary keys.
    for (const auto& c : cases) {
        HotkeyModifier modifier = HotkeyModifier::Ctrl;
        ASSERT_EQ(modifierFromKey(c.key, modifier), c.isModifier) << c.key;
        if (c.isModifier) {
            EXPECT_EQ(modifier, c.modifier) << c.key;
        }
    }
}

// The set drops duplicates, so two commands sharing a key string would leave it short of 133.
// Adding or removing a command key means changing this number.
TEST(CommandKeys, AllDistinctAndInTheCommandKeyForm) {
    const std::set<std::string_view> distinct(ck::allKeys.begin(), ck::allKeys.end());
    EXPECT_EQ(distinct.size(), 133u);
    for (const std::string_view key : ck::allKeys) {
        EXPECT_TRUE(key.starts_with("ck.")) << key;
    }
}
