#include "ui/workspaces/EditorWorkspace.h"

namespace lumivant {

EditorWorkspace::EditorWorkspace(QWidget* parent) : BaseLayoutWorkspace(parent) {}

} // namespace lumivant
