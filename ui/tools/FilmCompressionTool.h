#pragma once
// The film compression stage: impact, white point, tonal range and colour density.
#include "ui/tools/AdjustmentTool.h"

namespace lumivant {

class FilmCompressionTool : public AdjustmentTool<states::FilmCompression> {
    Q_OBJECT
public:
    explicit FilmCompressionTool(StylingCode styling);

    void addContents() override;
    std::string toolName() const override;

private slots:
    void handleReset();
    void handleValueAction(bool reallyChanged = true, bool saveForUndo = true);
};

} // namespace lumivant
