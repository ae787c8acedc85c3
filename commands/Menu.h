#pragma once
// The menu of every context menu and submenu, a class of its own for the style sheet.
#include <QMenu>

namespace lumivant {

class Menu : public QMenu {
    Q_OBJECT
public:
    explicit Menu(QWidget* parent = nullptr);
};

} // namespace lumivant
