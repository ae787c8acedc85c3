#include "ui/workspaces/SnapshotsPanel.h"

#include "ui/organiser/PanelColumn.h"
#include "ui/organiser/SnapshotsTool.h"

#include <QVBoxLayout>

namespace lumivant {

SnapshotsPanel::SnapshotsPanel(QWidget* parent) : QWidget(parent), snapshotsTool_(new SnapshotsTool(StylingCode::Single)) {
    QVBoxLayout* column = makePanelColumn(*this, QLayout::SetMaximumSize, kSpacing);
    snapshotsTool_->init();
    column->addWidget(snapshotsTool_);
}

} // namespace lumivant
