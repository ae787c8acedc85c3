#pragma once
// Two sort slots for a tool that no panel places yet: choosing a sort order writes it, lists the
// browser again and publishes; the ascending slot only lists again (the direction is part of the
// sort order). GUI thread only.
#include "ui/Tool.h"

namespace lumivant {

class SortingTool : public Tool {
    Q_OBJECT
public:
    explicit SortingTool(StylingCode styling);

    void setupControls() override;
    std::string toolName() const override;

private slots:
    void handleAscending();
    void handleSortModeChange(int i);
};

} // namespace lumivant
