#pragma once
// The film developer's contrast boost, gamma correction, colour separation and colour boost
// (the developer record of the image's input section).
#include "ui/tools/AdjustmentTool.h"

namespace lumivant {

class FilmDeveloperTool : public AdjustmentTool<states::Developer> {
    Q_OBJECT
public:
    explicit FilmDeveloperTool(StylingCode styling);

    void addContents() override;
    std::string toolName() const override;

private slots:
    void handleReset();
    void handleValueAction(bool reallyChanged = true, bool saveForUndo = true);
};

} // namespace lumivant
