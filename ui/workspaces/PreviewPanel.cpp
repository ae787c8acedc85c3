/*
 * Fills the panel edge to edge with a single image view, which the layout makes its child.
 */
#include "ui/workspaces/PreviewPanel.h"

#include "ui/views/EditorImageView.h"

#include <QHBoxLayout>

namespace lumivant {

PreviewPanel::PreviewPanel(QWidget* parent) : QWidget(parent), imageView_(new EditorImageView) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(imageView_);
}

} // namespace lumivant
