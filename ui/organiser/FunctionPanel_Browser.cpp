/*
 * Gives the column its two panels, each under the name that selects it, and a reader that returns
 * that name from a UI state by reference.
 */
#include "ui/organiser/FunctionPanel_Browser.h"

#include "app/UIState.h"
#include "app/UIStateNames.h"
#include "ui/organiser/DirBrowserPanel.h"
#include "ui/organiser/ProjectPanel.h"

namespace lumivant {

FunctionPanel_Browser::FunctionPanel_Browser(QWidget* parent)
    : FunctionColumn(parent, [](const UIState& state) -> const std::string& { return state.browser.panels.function; },
                     {{panels::functionFolders, new DirBrowserPanel}, {panels::functionProjects, new ProjectPanel}}) {}

} // namespace lumivant
