#pragma once
// The expand stage: black point, white point and colour mode. Its reset restores the whole
// default section, which switches the stage off.
#include "ui/tools/AdjustmentTool.h"

namespace lumivant {

class NamedComboBox;

class ExpandTool : public AdjustmentTool<states::Expand> {
    Q_OBJECT
public:
    explicit ExpandTool(StylingCode styling);

    void addContents() override;
    std::string toolName() const override;

    NamedComboBox* colorModeCombo() const { return colorMode_; }

private slots:
    void handleReset();
    void handleColorModeChange(int i);
    void handleValueAction(bool reallyChanged = true, bool saveForUndo = true);

private:
    void refreshControls() override;

    NamedComboBox* colorMode_ = nullptr;
};

} // namespace lumivant
