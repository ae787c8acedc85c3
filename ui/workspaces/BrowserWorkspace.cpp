#include "ui/workspaces/BrowserWorkspace.h"

namespace lumivant {

BrowserWorkspace::BrowserWorkspace(QWidget* parent) : BaseLayoutWorkspace(parent) {}

} // namespace lumivant
