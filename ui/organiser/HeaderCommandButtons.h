#pragma once
// The add and delete buttons that a header-only organiser tool carries in its header, each bound
// to a command by key: the command gives the button its tooltip (with its hotkey), its enabled
// state and its action. The add button stands left of the delete button. GUI thread only.
#include <string>

namespace lumivant {

class IconButton;
class Tool;

struct HeaderCommandButtons {
    IconButton* addButton;
    IconButton* deleteButton;
};

// Hides the header's reset button and on/off switch (organiser tools have no effect to reset or
// switch).
void hideHeaderSwitches(Tool& tool);
// A new 22-px icon button put into the header in front of the buttons already there.
IconButton* addHeaderButton(Tool& tool, const char* iconId);

// Hides the header's reset button and on/off switch, puts the two buttons into the header and binds
// them.
HeaderCommandButtons addHeaderCommandButtons(Tool& tool, const std::string& addCommand,
                                             const std::string& deleteCommand);
// The body of such a tool holds no control: the side panels' width, no margins.
void setEmptyBody(Tool& tool);

} // namespace lumivant
