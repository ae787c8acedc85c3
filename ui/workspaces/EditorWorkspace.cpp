#include "ui/workspaces/EditorWorkspace.h"

#include "ui/workspaces/FunctionPanel.h"

#include <QBoxLayout>

namespace lumivant {

EditorWorkspace::EditorWorkspace(QWidget* parent) : BaseLayoutWorkspace(parent), functionPanel_(new FunctionPanel) {
    leftColumn()->addWidget(functionPanel_);
    leftColumn()->addSpacing(kFunctionPanelGap);
    fixSidePanel(*functionPanel_);
}

} // namespace lumivant
