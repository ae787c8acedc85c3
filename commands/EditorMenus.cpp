/*
 * Describes four context menus as lists of command keys with optional enabling rules. The rules
 * are stored as functions that ask the editing session, the presets manager or the clicked cell's
 * context, so they answer for the moment the menu is built. Cell menus make their entries through
 * contextItem, which lets the clicked cell's values reach the command; the image view's entries
 * carry no such values.
 */
#include "commands/EditorMenus.h"

#include "commands/CommandKeys.h"
#include "session/EditorSession.h"
#include "state/presets/PresetsManager.h"

namespace lumivant::menu_defs {

namespace {

using menu::MenuContext;
using menu::MenuItem;

// Not the same as giving no rule: the menu builder lets a rule replace the action's state, so this
// enables the entry even when its command is disabled.
bool always(const MenuContext&) { return true; }
bool clipboardFilled(const MenuContext&) { return EditorSession::instance().hasCopiedEdits(); }
bool twoOrMoreDocuments(const MenuContext&) { return EditorSession::instance().documentCount() >= 2; }
bool presetGiven(const MenuContext& context) { return context.preset && !context.preset->empty(); }
// The presence test comes first because an absent preset must not be dereferenced.
bool userPreset(const MenuContext& context) {
    return context.preset && PresetsManager::instance().isUserPreset(*context.preset);
}

// A command entry of a cell menu: the clicked cell's context reaches the command.
MenuItem contextItem(const char* key, menu::Predicate isEnabled = {}) {
    return MenuItem{.key = key, .useContextArgs = true, .isEnabled = std::move(isEnabled)};
}

} // namespace

menu::MenuDefinition editorImageContextMenu() {
    namespace e = ck::editor;
    // Entries without a rule keep the enabled state their command gives them.
    return {.entries = {MenuItem{.key = e::tools::AddSnapshot}, MenuItem{.key = e::clip::CopyCurrentEdits},
                        MenuItem{.key = e::clip::PasteToCurrentEdits, .isEnabled = clipboardFilled},
                        MenuItem{.key = e::clip::ApplyCurrentToFilmstrip, .isEnabled = twoOrMoreDocuments},
                        menu::Separator{}, MenuItem{.key = e::BatchExport_CurrentEditorContext}}};
}

menu::MenuDefinition filmStripItemContextMenu() {
    namespace s = ck::editor::strip;
    // The strip's commands have no condition of their own: these entries decide.
    return {.entries = {contextItem(s::AddSnapshot, always), contextItem(s::CopyEdits, always),
                        contextItem(s::PasteEdits, clipboardFilled),
                        contextItem(s::ApplyEditsToFilmstrip, twoOrMoreDocuments), menu::Separator{},
                        contextItem(s::Export, always)}};
}

menu::MenuDefinition presetItemContextMenu() {
    namespace t = ck::editor::tools;
    // Export needs only a non-empty preset identifier, while renaming, rewriting and deleting need
    // one that the presets manager counts as a user preset.
    return {.entries = {contextItem(t::ApplyPresetToFilmstrip, twoOrMoreDocuments), contextItem(t::ExportPreset, presetGiven),
                        contextItem(t::RenamePreset, userPreset), contextItem(t::RewritePreset, userPreset),
                        contextItem(t::DeletePreset, userPreset)}};
}

menu::MenuDefinition snapshotItemContextMenu() {
    namespace t = ck::editor::tools;
    // Deleting has no rule here, so unlike the entry before it, it follows the command's own
    // state.
    return {.entries = {contextItem(t::ApplySnapshotToFilmstrip, twoOrMoreDocuments),
                        contextItem(t::DeleteSnapshot_Contextual)}};
}

} // namespace lumivant::menu_defs
