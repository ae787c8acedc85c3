#pragma once
// The editor workspace: the editor's toolbar across the top, the presets or snapshots panel on the
// left (250 pixels, then a 4-pixel gap), the image with the utility strip and the editor's status
// bar under it in the centre, and the column of adjustment tools on the right (250 pixels). GUI
// thread only.
#include "ui/workspaces/BaseLayoutWorkspace.h"

namespace lumivant {

class FunctionPanel;

class EditorWorkspace : public BaseLayoutWorkspace {
    Q_OBJECT
public:
    static constexpr int kFunctionPanelGap = 4;

    explicit EditorWorkspace(QWidget* parent = nullptr);

    FunctionPanel* functionPanel() const { return functionPanel_; }

private:
    FunctionPanel* functionPanel_;
};

} // namespace lumivant
