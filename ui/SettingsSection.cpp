/*
 * Lays out one settings page as a column under its title, and refreshes both title and values at
 * each show event.
 */
#include "ui/SettingsSection.h"

#include <QLabel>
#include <QVBoxLayout>

namespace lumivant {

SettingsSection::SettingsSection() : titleLabel(new QLabel), layout(new QVBoxLayout(this)) {
    layout->setAlignment(Qt::AlignTop);
    layout->setContentsMargins(20, 0, 20, 20);
    titleLabel->setStyleSheet(QStringLiteral("font-size: 20px;"));
    layout->addWidget(titleLabel);
    layout->addSpacing(40);
}

void SettingsSection::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // title() is a pure virtual of the concrete page, so the constructor could not ask for it.
    titleLabel->setText(title());
    loadValues();
}

} // namespace lumivant
