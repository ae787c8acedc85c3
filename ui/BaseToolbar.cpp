/*
 * Builds an empty toolbar row of three groups and offers helpers for the buttons put into it. The
 * helpers are static and touch no toolbar state; the layouts and subscriptions are what a derived
 * toolbar works with.
 */
#include "ui/BaseToolbar.h"

#include "ui/UpdateCheckAccess.h"
#include "ui/widgets/IconButton.h"
#include "ui/widgets/StyleSheet.h"

#include <QHBoxLayout>

namespace lumivant {

BaseToolbar::BaseToolbar(QWidget* parent)
    : QWidget(parent), mainLayout(new QHBoxLayout), leftLayout(new QHBoxLayout), centerLayout(new QHBoxLayout),
      rightLayout(new QHBoxLayout) {
    // A QWidget subclass needs this attribute for the style sheet to paint its background.
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setProperty("class", "toolbarPanel");

    mainLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setContentsMargins(14, 0, 5, 0);
    rightLayout->setContentsMargins(5, 0, 14, 0);
    centerLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(0);
    centerLayout->setSpacing(0);
    rightLayout->setSpacing(0);

    setLayout(mainLayout);
    mainLayout->addLayout(leftLayout, 0);
    mainLayout->addLayout(centerLayout, 0);
    mainLayout->addLayout(rightLayout, 0);
    leftLayout->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    centerLayout->setAlignment(Qt::AlignJustify | Qt::AlignVCenter);
    rightLayout->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

BaseToolbar::~BaseToolbar() { subscriptions.dispose(); }

// The button has no parent yet; adding it to a layout installed on a widget gives it an owner.
IconButton* BaseToolbar::iconButton(const char* iconId, bool checkable) {
    auto* button = new IconButton("iconButton44", iconId);
    button->setCheckable(checkable);
    return button;
}

void BaseToolbar::showUpdateBadgeOn(QPushButton* settingsButton) {
    const UpdateCheckAccess& updates = updateCheckAccess();
    // Without a registered hook there is nothing to follow, and the button's property stays
    // untouched.
    if (!updates.onUpdateStateChanged) {
        return;
    }
    updates.onUpdateStateChanged(settingsButton, [settingsButton](bool available) {
        settingsButton->setProperty("updateAvailable", available);
        // Qt does not re-evaluate property selectors when a dynamic property changes, so setting
        // it alone would leave the old look.
        repolish(settingsButton);
    });
}

} // namespace lumivant
