#pragma once
// The bloom stage: named bloom profiles or hand-made values, with the mask view. Unlike the grain
// and halation tools its refresh stores nothing, and its reset clears "Custom" when it applies the
// default profile.
#include "ui/tools/AdjustmentTool.h"
#include "ui/tools/EffectProfileSelection.h"

namespace lumivant {

class BloomTool : public AdjustmentTool<states::Bloom> {
    Q_OBJECT
public:
    explicit BloomTool(StylingCode styling);

    void addContents() override;
    std::string toolName() const override;

    ComboBox* profileCombo() const { return profiles_.combo(); }
    QCheckBox* maskModeBox() const { return maskMode_; }
    bool isCustom() const { return profiles_.isCustom(); }

private slots:
    void handleReset();
    void handleProfileChanged(int index);
    void handleValueAction(bool reallyChanged = true, bool saveForUndo = true);

private:
    void refreshControls() override;
    void readControls() override;

    EffectProfileSelection<states::Bloom> profiles_{"Bloom: "};
    QCheckBox* maskMode_ = nullptr;
};

} // namespace lumivant
