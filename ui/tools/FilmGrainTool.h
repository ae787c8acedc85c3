#pragma once
// The film grain stage: named grain profiles or hand-made values (size, amount, resolution, the
// three tonal amounts, colour), the film type and the grain mode. Its refresh stores the section
// back into the document unpublished.
#include "ui/tools/AdjustmentTool.h"
#include "ui/tools/EffectProfileSelection.h"

namespace lumivant {

class NamedComboBox;

class FilmGrainTool : public AdjustmentTool<states::Grain> {
    Q_OBJECT
public:
    explicit FilmGrainTool(StylingCode styling);

    void addContents() override;
    void setupControls() override;
    std::string toolName() const override;

    ComboBox* profileCombo() const { return profiles_.combo(); }
    NamedComboBox* filmTypeCombo() const { return filmType_; }
    NamedComboBox* modeCombo() const { return mode_; }
    bool isCustom() const { return profiles_.isCustom(); }

private slots:
    void handleReset();
    void handleValueAction(bool reallyChanged = true, bool saveForUndo = true);
    void handleProfileChanged(int index);

private:
    void refreshControls() override;
    void readControls() override;

    EffectProfileSelection<states::Grain> profiles_{"Grain: "};
    NamedComboBox* filmType_ = nullptr;
    NamedComboBox* mode_ = nullptr;
};

} // namespace lumivant
