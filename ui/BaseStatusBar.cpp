/*
 * Builds the layout skeleton of a status bar, with one row holding a left and a right group, and
 * creates the close button without connecting it.
 */
#include "ui/BaseStatusBar.h"

#include "ui/widgets/IconButton.h"

#include <QHBoxLayout>

namespace lumivant {

BaseStatusBar::BaseStatusBar(QWidget* parent)
    : QWidget(parent), mainLayout(new QHBoxLayout), leftLayout(new QHBoxLayout), rightLayout(new QHBoxLayout),
      closeButton(nullptr) {
    setAttribute(Qt::WA_StyledBackground);

    mainLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setContentsMargins(10, 0, 0, 0);
    rightLayout->setContentsMargins(0, 0, 10, 0);
    leftLayout->setSpacing(20);
    rightLayout->setSpacing(0);

    // Installed before the button is added, so that the parentless button becomes this widget's
    // child and is deleted with it.
    setLayout(mainLayout);
    mainLayout->addLayout(leftLayout, 0);
    mainLayout->addLayout(rightLayout, 0);
    rightLayout->addStretch(0);

    closeButton = new IconButton("iconButton22", "closeButton");
    rightLayout->addWidget(closeButton, 0);
}

BaseStatusBar::~BaseStatusBar() { subscriptions.dispose(); }

} // namespace lumivant
