/*
 * Sets up a header with two command-bound buttons over an empty body, as ProjectTool does, and
 * subscribes to the UI state to show or hide the whole tool.
 */
#include "ui/organiser/SnapshotsTool.h"

#include "app/UIStateStore.h"
#include "commands/CommandKeys.h"
#include "ui/ToolHeader.h"
#include "ui/organiser/HeaderCommandButtons.h"

#include <QLabel>

namespace lumivant {

SnapshotsTool::SnapshotsTool(StylingCode styling) : Tool(styling, false) {
    header()->titleLabel->setText(QStringLiteral("Snapshots"));
    const HeaderCommandButtons buttons =
        addHeaderCommandButtons(*this, ck::editor::tools::AddSnapshot, ck::editor::tools::DeleteSnapshot_Selected);
    addButton = buttons.addButton;
    deleteButton = buttons.deleteButton;
    disposables.add(
        UIStateStore::instance().uiStateSubject().subscribe([this](const UIState& state) { updateFromUiState(state); }));
}

void SnapshotsTool::addContents() { setEmptyBody(*this); }

void SnapshotsTool::setupControls() { setToolEnabled(true); }

std::string SnapshotsTool::toolName() const { return "Snapshots Tool"; }

// Any non-empty name shows the tool, whichever panel it names; the test is for a panel being open,
// not for the snapshots panel.
void SnapshotsTool::updateFromUiState(const UIState& state) { setVisible(!state.editor.panels.function.empty()); }

} // namespace lumivant
