#include "ui/workspaces/EditorWorkspace.h"

#include "ui/EditorStatusBar.h"
#include "ui/toolbars/EditorToolbar.h"
#include "ui/workspaces/ClientPanel.h"
#include "ui/workspaces/FunctionPanel.h"
#include "ui/workspaces/ToolsPanel.h"
#include "ui/workspaces/UtilityPanel.h"

#include <QBoxLayout>

namespace lumivant {

EditorWorkspace::EditorWorkspace(QWidget* parent)
    : BaseLayoutWorkspace(parent),
      toolbar_(new EditorToolbar),
      functionPanel_(new FunctionPanel),
      clientPanel_(new ClientPanel),
      utilityPanel_(new UtilityPanel),
      statusBar_(new EditorStatusBar),
      toolsPanel_(new ToolsPanel) {
    toolbarRow()->addWidget(toolbar_);
    leftColumn()->addWidget(functionPanel_);
    leftColumn()->addSpacing(kFunctionPanelGap);
    centreColumn()->addWidget(clientPanel_);
    centreColumn()->addWidget(utilityPanel_);
    centreColumn()->addWidget(statusBar_);
    rightColumn()->addWidget(toolsPanel_);
    fixSidePanel(*functionPanel_);
    fixSidePanel(*toolsPanel_);
    clientPanel_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    utilityPanel_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

} // namespace lumivant
