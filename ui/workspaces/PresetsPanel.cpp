/*
 * Stacks the presets tool over the preset list in one column; both are made without a parent and
 * gain one on joining the layout.
 */
#include "ui/workspaces/PresetsPanel.h"

#include "ui/lists/PresetList.h"
#include "ui/organiser/PanelColumn.h"
#include "ui/organiser/PresetsTool.h"

#include <QVBoxLayout>

namespace lumivant {

PresetsPanel::PresetsPanel(QWidget* parent)
    : QWidget(parent), presetsTool_(new PresetsTool(StylingCode::Single)), presetList_(nullptr) {
    QVBoxLayout* column = makePanelColumn(*this, QLayout::SetMinimumSize, kSpacing);
    presetsTool_->init();
    presetList_ = new PresetList;
    column->addWidget(presetsTool_);
    column->addWidget(presetList_);
}

} // namespace lumivant
