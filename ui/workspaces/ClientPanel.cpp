/*
 * Holds the image view and the crop wrapper side by side in one layout and switches between them
 * on each UI state publication.
 */
#include "ui/workspaces/ClientPanel.h"

#include "app/UIState.h"
#include "app/UIStateStore.h"
#include "ui/crop/CropWrapper.h"
#include "ui/workspaces/PreviewPanel.h"

#include <QHBoxLayout>

namespace lumivant {

ClientPanel::ClientPanel(QWidget* parent)
    : QWidget(parent), previewPanel_(new PreviewPanel), cropWrapper_(new CropWrapper) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(previewPanel_);
    layout->addWidget(cropWrapper_);
    disposables_ += UIStateStore::instance().uiStateSubject().subscribe([this](const UIState& s) { updateFromUiState(s); });
}

// The subscription's callback captures this, so it is dropped before the members and child widgets
// go.
ClientPanel::~ClientPanel() { disposables_.dispose(); }

void ClientPanel::updateFromUiState(const UIState& state) {
    previewPanel_->setVisible(!state.editor.cropEditing);
    // Always the opposite of the line above, so exactly one of the two is unhidden after a
    // publication.
    cropWrapper_->setVisible(state.editor.cropEditing);
}

} // namespace lumivant
