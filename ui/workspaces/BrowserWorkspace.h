#pragma once
// The browser workspace, one of the two the main window shows by the current workspace name; so
// far only its frame.
#include "ui/workspaces/BaseLayoutWorkspace.h"

namespace lumivant {

class BrowserWorkspace : public BaseLayoutWorkspace {
    Q_OBJECT
public:
    explicit BrowserWorkspace(QWidget* parent = nullptr);
};

} // namespace lumivant
