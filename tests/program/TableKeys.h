#pragma once
// The keys a user can press in the editor, read from the program's own command tables (the editor's
// and the global rows that have a hotkey), as X keysyms with their modifiers: a command added to a
// table joins the random driver's keys without a change here. Rows that share a key (Q shows and
// hides the presets panel, Return leaves the crop mode or the editor) are one key, naming them all.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumivant::program {

struct TableKey {
    std::uint32_t keysym = 0;
    unsigned modifiers = 0; // XSession's Modifier bits
    std::string commands;   // the command keys it runs, by the program's state ("ck.editor.edit.Undo")
};

// The X keysym of a Qt key; nullopt for a key this driver cannot type yet.
std::optional<std::uint32_t> keysymOf(int qtKey);

// The editor's and global keys in a stable order (by key, then modifiers). Rows whose key has no X
// keysym are listed in `untyped` by command key.
std::vector<TableKey> editorTableKeys(std::vector<std::string>* untyped = nullptr);

} // namespace lumivant::program
