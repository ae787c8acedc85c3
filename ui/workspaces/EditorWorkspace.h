#pragma once
// The editor workspace, one of the two the main window shows by the current workspace name; so
// far only its frame.
#include "ui/workspaces/BaseLayoutWorkspace.h"

namespace lumivant {

class EditorWorkspace : public BaseLayoutWorkspace {
    Q_OBJECT
public:
    explicit EditorWorkspace(QWidget* parent = nullptr);
};

} // namespace lumivant
