/*
 * Sets up a header with two buttons and leaves what they do to the commands: the constructor
 * receives both already bound, and addContents only sizes the empty body.
 */
#include "ui/organiser/ProjectTool.h"

#include "commands/CommandKeys.h"
#include "ui/ToolHeader.h"
#include "ui/organiser/HeaderCommandButtons.h"

#include <QLabel>

namespace lumivant {

ProjectTool::ProjectTool(StylingCode styling) : Tool(styling, false) {
    header()->titleLabel->setText(QStringLiteral("Projects"));
    const HeaderCommandButtons buttons =
        addHeaderCommandButtons(*this, ck::browser::catalog::AddProject, ck::browser::catalog::DeleteProject_Selected);
    addButton = buttons.addButton;
    deleteButton = buttons.deleteButton;
}

void ProjectTool::addContents() { setEmptyBody(*this); }

void ProjectTool::setupControls() { setToolEnabled(true); }

std::string ProjectTool::toolName() const { return "Projects Tool"; }

} // namespace lumivant
