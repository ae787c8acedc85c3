#pragma once
// The total impact of the film treatment (the output section's opacity). It has no on/off switch
// and its body is never dimmed.
#include "ui/tools/AdjustmentTool.h"

namespace lumivant {

class OutputTool : public AdjustmentTool<states::Output> {
    Q_OBJECT
public:
    explicit OutputTool(StylingCode styling);

    void addContents() override;
    std::string toolName() const override;

private slots:
    void handleReset();
    void handleValueAction(bool reallyChanged = true, bool saveForUndo = true);
};

} // namespace lumivant
