#pragma once
// The film damage laid over the image: named damage profiles or hand-made values, one group of
// controls per patch kind of the patch repository (dust, hairs, scratches) and the global amount,
// opacity and chromaticity. Every read of the controls rebuilds each kind from its bundle, so the
// fields without a control return to the bundle's values. "Refresh" draws the damage anew. The
// header's lock keeps the section when a preset is applied.
#include "overscan/PatchRepository.h"
#include "ui/tools/AdjustmentTool.h"
#include "ui/tools/EffectProfileSelection.h"

#include <QPushButton>

#include <map>
#include <memory>
#include <string>

namespace lumivant {

class FilmDamageTool : public AdjustmentTool<states::FilmDamage> {
    Q_OBJECT
public:
    // The controls of one patch kind.
    struct PatchControls {
        QCheckBox* enabled = nullptr;
        SliderTextInput* amount = nullptr;
        SliderTextInput* scale = nullptr;
        SliderTextInput* sizeBalance = nullptr;
        SliderTextInput* whiteBlack = nullptr;
    };

    // The kinds and their settings come from `patches` (the process-wide repository unless given).
    explicit FilmDamageTool(StylingCode styling,
                            std::shared_ptr<impl::patch_repo_impl> patches = get_patch_repository());

    void addContents() override;
    void setupControls() override;
    std::string toolName() const override;

    ComboBox* profileCombo() const { return profiles_.combo(); }
    // Keyed by the kind's name, built once for the kinds the repository holds at construction.
    const std::map<std::string, PatchControls>& patchControls() const { return patchControls_; }
    QPushButton* refreshButton() const { return refresh_; }
    bool isCustom() const { return profiles_.isCustom(); }

private slots:
    void handleReset();
    void handleValueAction(bool reallyChanged = true, bool saveForUndo = true);
    void handleLock();
    void handleProfileChanged(int index);

private:
    void refreshControls() override;
    void readControls() override;
    bool resetToDefaultProfile();
    void refresh();

    // The settings of the kind `id` from its bundle; null, and logged with the step's name, when
    // the repository holds no bundle for it.
    const states::PatchState* bundleState(std::uint64_t id, const char* step) const;
    // Every kind with a bundle set into the copy from it.
    void setPatchesFromBundles(const char* step);

    const std::shared_ptr<impl::patch_repo_impl> patches_;
    EffectProfileSelection<states::FilmDamage> profiles_{"Damage: ", states::ProfileKind::photo, "Film Damage: "};
    std::map<std::string, PatchControls> patchControls_;
    QPushButton* refresh_ = nullptr;
};

} // namespace lumivant
