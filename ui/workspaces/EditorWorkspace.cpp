/*
 * Creates the editor's parts as children of the workspace and places them in the frame from
 * BaseLayoutWorkspace, with both side columns fixed in width. The tools argument passes straight
 * to ToolsPanel: with Tools::later its column starts empty and is filled through addNextTool().
 */
#include "ui/workspaces/EditorWorkspace.h"

#include "ui/EditorStatusBar.h"
#include "ui/toolbars/EditorToolbar.h"
#include "ui/workspaces/ClientPanel.h"
#include "ui/workspaces/FunctionPanel.h"
#include "ui/workspaces/ToolsPanel.h"
#include "ui/workspaces/UtilityPanel.h"

#include <QBoxLayout>

namespace lumivant {

EditorWorkspace::EditorWorkspace(QWidget* parent, ToolsPanel::Tools tools)
    // Each part made in place (a part that changes parents has its subtree polished again).
    : BaseLayoutWorkspace(parent),
      toolbar_(new EditorToolbar(this)),
      functionPanel_(new FunctionPanel(this)),
      clientPanel_(new ClientPanel(this)),
      utilityPanel_(new UtilityPanel(this)),
      statusBar_(new EditorStatusBar(this)),
      toolsPanel_(new ToolsPanel(this, tools)) {
    toolbarRow()->addWidget(toolbar_);
    leftColumn()->addWidget(functionPanel_);
    // The column is vertical, so this space lies below the panel.
    leftColumn()->addSpacing(kFunctionPanelGap);
    centreColumn()->addWidget(clientPanel_);
    centreColumn()->addWidget(utilityPanel_);
    centreColumn()->addWidget(statusBar_);
    rightColumn()->addWidget(toolsPanel_);
    fixSidePanel(*functionPanel_);
    fixSidePanel(*toolsPanel_);
    clientPanel_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Replaces the Expanding height policy UtilityPanel sets in its own constructor; the strip
    // then keeps the height of its size hint and the client panel takes the rest.
    utilityPanel_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

} // namespace lumivant
