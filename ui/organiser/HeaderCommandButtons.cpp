#include "ui/organiser/HeaderCommandButtons.h"

#include "commands/CommandManager.h"
#include "ui/Tool.h"
#include "ui/ToolHeader.h"
#include "ui/widgets/IconButton.h"

#include <QCheckBox>
#include <QVBoxLayout>

namespace lumivant {

namespace {
constexpr int kSidePanelWidth = 250;
} // namespace

HeaderCommandButtons addHeaderCommandButtons(Tool& tool, const std::string& addCommand,
                                             const std::string& deleteCommand) {
    ToolHeader& header = *tool.header();
    header.resetButton->hide();
    header.onOffSwitch->hide();
    const HeaderCommandButtons buttons{new IconButton("iconButton22", "addButton"),
                                       new IconButton("iconButton22", "deleteButton")};
    // Each insertion goes before the earlier ones.
    header.addHeaderWidget(buttons.deleteButton);
    header.addHeaderWidget(buttons.addButton);
    CommandManager& commands = CommandManager::instance();
    commands.addControl(addCommand, buttons.addButton);
    commands.addControl(deleteCommand, buttons.deleteButton);
    return buttons;
}

void setEmptyBody(Tool& tool) {
    tool.body()->setFixedWidth(kSidePanelWidth);
    tool.bodyLayout()->setContentsMargins(0, 0, 0, 0);
}

} // namespace lumivant
