/*
 * Prepares the header and body of a tool whose controls all sit in its header. The constructors of
 * such tools fill the header, while their addContents calls setEmptyBody.
 */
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

void hideHeaderSwitches(Tool& tool) {
    tool.header()->resetButton->hide();
    tool.header()->onOffSwitch->hide();
}

IconButton* addHeaderButton(Tool& tool, const char* iconId) {
    auto* button = new IconButton("iconButton22", iconId);
    tool.header()->addHeaderWidget(button);
    return button;
}

HeaderCommandButtons addHeaderCommandButtons(Tool& tool, const std::string& addCommand,
                                             const std::string& deleteCommand) {
    hideHeaderSwitches(tool);
    // Each insertion goes before the earlier ones.
    IconButton* deleteButton = addHeaderButton(tool, "deleteButton");
    // The delete button is made in its own statement before this one, so the add button is
    // inserted second and lands on its left. Swapping the two would swap them on screen.
    const HeaderCommandButtons buttons{addHeaderButton(tool, "addButton"), deleteButton};
    CommandManager& commands = CommandManager::instance();
    commands.addControl(addCommand, buttons.addButton);
    commands.addControl(deleteCommand, buttons.deleteButton);
    return buttons;
}

// With no control inside to give the body a width, it is fixed here.
void setEmptyBody(Tool& tool) {
    tool.body()->setFixedWidth(kSidePanelWidth);
    tool.bodyLayout()->setContentsMargins(0, 0, 0, 0);
}

} // namespace lumivant
