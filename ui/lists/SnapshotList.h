#pragma once
// The grid of the current image's snapshots in the editor's snapshots panel, newest first. A click
// stores the snapshot's id as the selected one (unpublished) and applies it through
// "ck.editor.tools.ApplySnapshot"; the cell stays selected through the edit that loading publishes,
// and any other edit deselects every cell and forgets the selected id, so that "Delete selected
// Snapshot" never deletes a snapshot the user no longer sees selected.
//
// The list follows the UI state and the current document (both posted to the GUI thread) while it
// is shown and a document is open: a listing whose ids equal the cells' touches no widget, and a
// rebuild keeps the cells of snapshots still listed (their edits and thumbnails are not read or
// rendered again). A reset request, or a thumbnail size that differs from the cells', drops every
// cell first. An image without a catalog entry shows no snapshot and selects none. GUI thread only.
#include "ui/lists/BaseListView.h"

#include <string>

struct EditSettings;

namespace lumivant {

struct UIState;

class SnapshotList : public BaseListView {
    Q_OBJECT
public:
    static constexpr QSize kSmallCell{123, 146};
    static constexpr QSize kLargeCell{250, 270};
    static constexpr int kGap = 4;

    SnapshotList(ScrollDirection direction, QWidget* parent = nullptr);

    // The rebuild check; nothing while hidden or without a current document.
    void updateItems();

protected:
    void onItemClicked(int index) override;

private:
    void onUiState(const UIState& state);
    void onEditSettings(const EditSettings& edit);
};

} // namespace lumivant
