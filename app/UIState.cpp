#include "app/UIState.h"

namespace lumivant {

std::map<std::string, bool> UIState::Editor::Tools::defaultOpen() {
    std::map<std::string, bool> open;
    for (const char* name : {"Bloom Tool", "Color Head Tool", "Expand Tool", "Film Compression Tool",
                             "Film Damage Tool", "Film Developer Tool", "Film Grain Tool", "Film Profiles Tool",
                             "Folder List Tool", "Halation Tool", "Output Tool", "Presets Tool", "Print Tool",
                             "Source Tool", "Vignette Tool"}) {
        open.emplace(name, true);
    }
    return open;
}

void UIState::resetOneShotFields() {
    dirChosen = false;
    projectChosen = false;
    filterChanged = false;
    editor.zoomChanged = false;
    editor.clearView = false;
}

} // namespace lumivant
