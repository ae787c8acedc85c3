/*
 * Stacks the snapshots tool over the snapshot list in a single column.
 */
#include "ui/workspaces/SnapshotsPanel.h"

#include "ui/lists/SnapshotList.h"
#include "ui/organiser/PanelColumn.h"
#include "ui/organiser/SnapshotsTool.h"

#include <QVBoxLayout>

namespace lumivant {

SnapshotsPanel::SnapshotsPanel(QWidget* parent)
    : QWidget(parent), snapshotsTool_(new SnapshotsTool(StylingCode::Single)), snapshotList_(nullptr) {
    // SetMaximumSize caps the panel at the layout's maximum size, so spare height in the
    // surrounding column does not stretch it further.
    QVBoxLayout* column = makePanelColumn(*this, QLayout::SetMaximumSize, kSpacing);
    snapshotsTool_->init();
    // Rows that wrap into as many columns as fit.
    snapshotList_ = new SnapshotList(BaseListView::Vertical, nullptr);
    column->addWidget(snapshotsTool_);
    column->addWidget(snapshotList_);
}

} // namespace lumivant
