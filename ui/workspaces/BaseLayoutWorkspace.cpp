#include "ui/workspaces/BaseLayoutWorkspace.h"

namespace lumivant {

BaseLayoutWorkspace::BaseLayoutWorkspace(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_StyledBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

} // namespace lumivant
