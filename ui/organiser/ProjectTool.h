#pragma once
// The "Projects" header above the browser's project list: an add button that creates a catalog
// project and a delete button that deletes the selected one, both through their commands, which
// enable them in the browser workspace. Not collapsible: the header alone. GUI thread only.
#include "ui/Tool.h"

namespace lumivant {

class IconButton;

class ProjectTool : public Tool {
    Q_OBJECT
public:
    explicit ProjectTool(StylingCode styling);

    void addContents() override;
    void setupControls() override;
    std::string toolName() const override;

    IconButton* addButton = nullptr;
    IconButton* deleteButton = nullptr;
};

} // namespace lumivant
