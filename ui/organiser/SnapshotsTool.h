#pragma once
// The "Snapshots" header above the editor's snapshot list: an add button that stores the current
// edit as a snapshot (Ctrl+S) and a delete button that deletes the selected one, both through their
// commands, which enable them in the editor workspace. Not collapsible: the header alone. Shown
// while the editor's function panel is not hidden. GUI thread only.
#include "ui/Tool.h"

namespace lumivant {

class IconButton;
struct UIState;

class SnapshotsTool : public Tool {
    Q_OBJECT
public:
    explicit SnapshotsTool(StylingCode styling);

    void addContents() override;
    void setupControls() override;
    std::string toolName() const override;

    void updateFromUiState(const UIState& state);

    IconButton* addButton = nullptr;
    IconButton* deleteButton = nullptr;
};

} // namespace lumivant
