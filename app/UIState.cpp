/*
 * Builds the initial tool map, where a tool left out has no entry rather than false, and clears
 * the one-shot flags.
 */
#include "app/UIState.h"

namespace lumivant {

std::map<std::string, bool> UIState::Editor::Tools::defaultOpen() {
    std::map<std::string, bool> open;
    for (const char* name : initiallyOpenTools) {
        open.emplace(name, true);
    }
    return open;
}

// A new one-shot field must be added here, or it stays set for the next publication.
void UIState::resetOneShotFields() {
    dirChosen = false;
    projectChosen = false;
    filterChanged = false;
    browser.favoritesChanged = false;
    editor.zoomChanged = false;
    editor.clearView = false;
    editor.presetRenderRequested = false;
    editor.presetListResetRequested = false;
    editor.resetSnapshotList = false;
}

} // namespace lumivant
