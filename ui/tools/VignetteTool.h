#pragma once
// The vignette: an exposure change towards the frame's edges, with its size, feather, aspect
// ratio and centre. Before any image is current its switch is off and its body dimmed.
#include "ui/tools/AdjustmentTool.h"

namespace lumivant {

class VignetteTool : public AdjustmentTool<states::Vignette> {
    Q_OBJECT
public:
    explicit VignetteTool(StylingCode styling);

    void addContents() override;
    void setupControls() override;
    std::string toolName() const override;

private slots:
    void handleReset();
    void handleValueAction(bool reallyChanged = true, bool saveForUndo = true);
};

} // namespace lumivant
