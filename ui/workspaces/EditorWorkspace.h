#pragma once
// The editor workspace: the editor's toolbar across the top, the presets or snapshots panel on the
// left (250 pixels, then a 4-pixel gap), the image (or the crop editor) with the utility strip and
// the editor's status bar under it in the centre, and the column of adjustment tools on the right
// (250 pixels). Its tools are made with it, or later, one by one, by the tools panel
// (ToolsPanel::Tools::later). GUI thread only.
#include "ui/workspaces/BaseLayoutWorkspace.h"
#include "ui/workspaces/ToolsPanel.h"

namespace lumivant {

class ClientPanel;
class EditorStatusBar;
class EditorToolbar;
class FunctionPanel;
class UtilityPanel;

class EditorWorkspace : public BaseLayoutWorkspace {
    Q_OBJECT
public:
    static constexpr int kFunctionPanelGap = 4;

    explicit EditorWorkspace(QWidget* parent = nullptr, ToolsPanel::Tools tools = ToolsPanel::Tools::now);

    EditorToolbar* toolbar() const { return toolbar_; }
    FunctionPanel* functionPanel() const { return functionPanel_; }
    ClientPanel* clientPanel() const { return clientPanel_; }
    UtilityPanel* utilityPanel() const { return utilityPanel_; }
    EditorStatusBar* statusBar() const { return statusBar_; }
    ToolsPanel* toolsPanel() const { return toolsPanel_; }

private:
    EditorToolbar* toolbar_;
    FunctionPanel* functionPanel_;
    ClientPanel* clientPanel_;
    UtilityPanel* utilityPanel_;
    EditorStatusBar* statusBar_;
    ToolsPanel* toolsPanel_;
};

} // namespace lumivant
