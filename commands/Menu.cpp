/*
 * Hands the parent to QMenu, so a parented menu is deleted with it.
 */
#include "commands/Menu.h"

namespace lumivant {

Menu::Menu(QWidget* parent) : QMenu(parent) {}

} // namespace lumivant
