#pragma once
// The "Presets" header tool of the editor's presets panel: the category and the sort order of the
// listed presets, a combo of those presets ("Select a preset" first) that applies the chosen one to
// the current image, and the header buttons of the preset commands (like, import, export, add,
// delete from left to right), each bound to its command. The category and sort order live in the
// working UIState, the selected preset too (not saved); the presets manager lists the presets for
// them at each publication. The combo is rebuilt only when the listed ids differ from its items.
// Any published edit not made by applying a preset ends the selection, unpublished, and refreshes
// the command states so that delete and export follow at once. GUI thread only.
#include "ui/Tool.h"

#include <string>

struct EditSettings;

namespace lumivant {

class ComboBox;
class IconButton;
class PresetsState;
struct UIState;

class PresetsTool : public Tool {
    Q_OBJECT
public:
    explicit PresetsTool(StylingCode styling);

    void addContents() override;
    void setupControls() override;
    std::string toolName() const override;

    // True unless the presets combo holds exactly "Select a preset" and then the list's ids.
    bool presetListDiffers(const PresetsState& presets) const;
    // Refills the presets combo from the list, sets the category and sort combos from the state and
    // selects the state's preset (the combo stays where it is when no item holds that id).
    void rebuildPresetList(const UIState& state, const PresetsState& presets);
    // Checked exactly while the selected preset is a favourite.
    void updateLikeButton();

    ComboBox* categoryCombo = nullptr;
    ComboBox* sortCombo = nullptr;
    ComboBox* presetsCombo = nullptr;
    IconButton* addButton = nullptr;
    IconButton* deleteButton = nullptr;
    IconButton* importButton = nullptr;
    IconButton* exportButton = nullptr;
    IconButton* likeButton = nullptr;

private slots:
    void handle_CategoryCombo_Selected(int i);
    void handle_PresetsCombo_Selected(int i);
    void handle_SortCombo_Selected(int i);

private:
    void onUiState(const UIState& state);
    void onPresetsState(const PresetsState& presets);
    void onEditSettings(const EditSettings& edit);
};

} // namespace lumivant
