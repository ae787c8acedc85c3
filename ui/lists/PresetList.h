#pragma once
// The grid of preset thumbnails in the editor's presets panel. A click applies the cell's preset to
// the current document once; the up and down arrow commands step through the list and apply as
// they go. It follows the UI state (render and reset requests, the applied preset, the thumbnail
// size), the current document, the published edit (an edit not made by a preset clears the
// selection) and the presets manager's list. Observers post their work to the GUI thread with the
// list as context. Nothing is replayed: the list fills at the next publication.
#include "ui/lists/BaseListView.h"

#include <string>

namespace lumivant {

struct UIState;

class PresetList : public BaseListView {
    Q_OBJECT
public:
    static constexpr QSize kSmallCell{123, 152};
    static constexpr QSize kLargeCell{250, 270};
    static constexpr int kGap = 4;

    explicit PresetList(QWidget* parent = nullptr);

    // One cell per visible preset, reusing the cells of presets still listed. Without `force`, a
    // list whose ids are those of the cells, in order, is left exactly as it is.
    void rebuild(bool force);
    // Every thumbnail rendered again, every caption read again.
    void refreshThumbnails();

public slots:
    void key_Up();
    void key_Down();

protected:
    void onItemClicked(int index) override;

private:
    void onUiState(const UIState& state);
    void onEditSettings(bool presetApplied);
    bool showsPresets(const std::vector<std::string>& ids) const;
};

} // namespace lumivant
