#pragma once
// The halation stage: named halation profiles or hand-made values, with the mask view. Its
// refresh stores the section back into the document unpublished.
#include "ui/tools/AdjustmentTool.h"
#include "ui/tools/EffectProfileSelection.h"

namespace lumivant {

class HalationTool : public AdjustmentTool<states::Halation> {
    Q_OBJECT
public:
    explicit HalationTool(StylingCode styling);

    void addContents() override;
    std::string toolName() const override;

    ComboBox* profileCombo() const { return profiles_.combo(); }
    QCheckBox* maskModeBox() const { return maskMode_; }
    bool isCustom() const { return profiles_.isCustom(); }

private slots:
    void handleReset();
    void handleValueAction(bool reallyChanged = true, bool saveForUndo = true);
    void handleProfileChanged(int index);

private:
    void refreshControls() override;
    void readControls() override;

    EffectProfileSelection<states::Halation> profiles_{"Halation: "};
    QCheckBox* maskMode_ = nullptr;
};

} // namespace lumivant
