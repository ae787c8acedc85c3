/*
 * Builds the nested box layouts that the concrete workspaces fill. The widget's own vertical
 * layout stacks the toolbar row over the columns row, which in turn holds three vertical columns.
 * A subclass adds its widgets through the accessors once this constructor has run.
 */
#include "ui/workspaces/BaseLayoutWorkspace.h"

#include <QBoxLayout>

namespace lumivant {

namespace {
template <typename Box>
Box* makeBox(QMargins margins) {
    // No parent is passed: mainLayout_ is already the widget's layout, and addLayout() in the
    // constructor gives each box its owner.
    auto* box = new Box();
    box->setContentsMargins(margins);
    return box;
}
} // namespace

BaseLayoutWorkspace::BaseLayoutWorkspace(QWidget* parent)
    : QWidget(parent),
      mainLayout_(new QVBoxLayout(this)),
      toolbarRow_(makeBox<QHBoxLayout>({0, 0, 0, 0})),
      columnsRow_(makeBox<QHBoxLayout>({kGap, 0, kGap, 0})),
      leftColumn_(makeBox<QVBoxLayout>({0, 0, 0, 0})),
      centreColumn_(makeBox<QVBoxLayout>({0, 0, 0, kGap})),
      rightColumn_(makeBox<QVBoxLayout>({0, 0, 0, 0})) {
    // Without this attribute a QWidget subclass does not paint the background a style sheet gives
    // it.
    setAttribute(Qt::WA_StyledBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    mainLayout_->setContentsMargins(0, 0, 0, 0);
    mainLayout_->setSpacing(kGap);
    columnsRow_->setSpacing(kGap);
    mainLayout_->addLayout(toolbarRow_);
    mainLayout_->addLayout(columnsRow_);
    columnsRow_->addLayout(leftColumn_);
    // The centre takes whatever width the side panels leave, even before it holds anything.
    columnsRow_->addLayout(centreColumn_, 1);
    columnsRow_->addLayout(rightColumn_);
}

void BaseLayoutWorkspace::fixSidePanel(QWidget& panel) {
    panel.setFixedWidth(kSidePanelWidth);
    panel.setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
}

} // namespace lumivant
