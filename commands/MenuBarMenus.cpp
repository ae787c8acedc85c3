/*
 * Describes the menu bar's three menus as data: mostly command keys, plus one entry that acts on
 * the settings by itself. The check and enabling rules are functions reading the current UI state;
 * the builder calls them while it fills the bar, with an empty context, so no rule here may depend
 * on a clicked cell.
 */
#include "commands/MenuBarMenus.h"

#include "app/Settings.h"
#include "app/UIStateStore.h"
#include "commands/CommandKeys.h"

namespace lumivant::menu_defs {

namespace {

using menu::MenuContext;
using menu::MenuItem;

// A reference, not a copy: the tooltip entry writes through it into the settings object itself.
UIState& ui() { return Settings::instance().ui; }

} // namespace

menu::MenuDefinition editMenu() {
    return {.title = QStringLiteral("Edit"),
            .entries = {MenuItem{.key = ck::browser::grid::SelectAll}, MenuItem{.key = ck::browser::grid::InvertSelection}}};
}

menu::MenuDefinition mainViewMenu() {
    namespace b = ck::browser;
    namespace e = ck::editor;
    // Having a check rule is what makes an entry checkable, even when the rule gives false at the
    // start. The rule for large thumbnails sets only the state the entry begins with, as the
    // builder does not call it again.
    return {.title = QStringLiteral("View"),
            .entries = {
                MenuItem{.key = b::grid::RefreshBrowserImages},
                MenuItem{.key = b::grid::SetSquareGrid},
                MenuItem{.key = b::grid::SetProportionalGrid},
                MenuItem{.key = b::grid::ShowDescription,
                         .isChecked = [](const MenuContext&) { return ui().browser.grid.showInfo; }},
                MenuItem{.key = b::view::ShowStatusBar},
                MenuItem{.key = b::view::HideStatusBar},
                MenuItem{.key = e::view::ShowStatusBar},
                MenuItem{.key = e::view::HideStatusBar},
                MenuItem{.key = e::tools::SwitchLargeThumbnails,
                         .isEnabled = [](const MenuContext&) { return UIStateStore::instance().isEditorWorkspace(); },
                         .isChecked = [](const MenuContext&) { return ui().editor.tools.largeThumbnails; }},
                // Read by the application object at every tooltip event.
                menu::ActionItem{.text = QStringLiteral("Show Tooltips"),
                                 .onTriggered = [](const MenuContext&) { ui().settings.tooltips = !ui().settings.tooltips; },
                                 .isChecked = [](const MenuContext&) { return ui().settings.tooltips; }},
                MenuItem{.key = ck::global::ShowMetadata},
            }};
}

menu::MenuDefinition toolsMenu() {
    namespace g = ck::global;
    // The roles matter on macOS, where Qt moves such entries into the application menu. An
    // explicit role also keeps Qt from choosing a place by the entry's text.
    return {.title = QStringLiteral("Tools"),
            .entries = {MenuItem{.key = g::ShowSettings, .role = menu::MenuRole::Preferences},
                        MenuItem{.key = g::ShowUpdateProfiles, .role = menu::MenuRole::ApplicationSpecific},
                        MenuItem{.key = g::CheckForUpdates, .role = menu::MenuRole::ApplicationSpecific}}};
}

} // namespace lumivant::menu_defs
