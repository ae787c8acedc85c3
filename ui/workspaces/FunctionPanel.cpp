/*
 * Supplies FunctionColumn with the two named panels and a function that reads the chosen name from
 * the UI state.
 */
#include "ui/workspaces/FunctionPanel.h"

#include "app/UIState.h"
#include "app/UIStateNames.h"
#include "ui/workspaces/PresetsPanel.h"
#include "ui/workspaces/SnapshotsPanel.h"

namespace lumivant {

// The lambda returns a reference into the state it is given.
FunctionPanel::FunctionPanel(QWidget* parent)
    : FunctionColumn(parent, [](const UIState& state) -> const std::string& { return state.editor.panels.function; },
                     {{panels::functionPresets, new PresetsPanel}, {panels::functionSnapshots, new SnapshotsPanel}}) {}

} // namespace lumivant
