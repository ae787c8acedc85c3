/*
 * Gives the list its own style sheet, limited by its selector to QListView and subclasses.
 */
#include "ui/widgets/ListView.h"

namespace lumivant {

ListView::ListView(QWidget* parent) : QListView(parent) {
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QListView { background-color: rgb(30, 30, 30); }"));
}

} // namespace lumivant
