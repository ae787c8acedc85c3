#pragma once
// The film gate around the image: the gate and its shape from the gate catalogue, how the
// perforations are drawn, the film orientation, and the exposure, scale, lens zoom, offsets and
// defocus of the gate. Every combo choice commits at once. The header's lock keeps the section
// when a preset is applied.
#include "ui/tools/AdjustmentTool.h"

namespace lumivant {

class NamedComboBox;

class OverscanTool : public AdjustmentTool<states::Overscan> {
    Q_OBJECT
public:
    explicit OverscanTool(StylingCode styling);

    void addContents() override;
    std::string toolName() const override;

    NamedComboBox* gateTypeCombo() const { return gateType_; }
    NamedComboBox* gateShapeCombo() const { return gateShape_; }
    NamedComboBox* perforationModeCombo() const { return perforationMode_; }
    NamedComboBox* filmOrientationCombo() const { return filmOrientation_; }

private slots:
    void handleReset();
    void handleGateTypeChanged(int index);
    void handleGateShapeChanged(int index);
    void handlePerforationModeChanged(int index);
    void handleFilmOrientationChanged(int index);
    void handleValueAction(bool reallyChanged = true, bool saveForUndo = true);
    void handleLock();

private:
    void refreshControls() override;

    NamedComboBox* gateType_ = nullptr;
    NamedComboBox* gateShape_ = nullptr;
    NamedComboBox* perforationMode_ = nullptr;
    NamedComboBox* filmOrientation_ = nullptr;
};

} // namespace lumivant
