#include "ui/workspaces/PresetsPanel.h"

#include "ui/lists/PresetList.h"
#include "ui/organiser/PanelColumn.h"

#include <QVBoxLayout>

namespace lumivant {

PresetsPanel::PresetsPanel(QWidget* parent) : QWidget(parent), presetList_(new PresetList) {
    QVBoxLayout* column = makePanelColumn(*this, QLayout::SetMinimumSize, kSpacing);
    column->addWidget(presetList_);
}

} // namespace lumivant
