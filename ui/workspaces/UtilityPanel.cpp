/*
 * Lays out the histogram and the film strip in a row at one fixed height and shows or hides each
 * on its own at every UI state publication.
 */
#include "ui/workspaces/UtilityPanel.h"

#include "app/UIState.h"
#include "app/UIStateStore.h"
#include "session/EditorSession.h"
#include "ui/Filmstrip25.h"
#include "ui/Histogram25.h"

#include <QHBoxLayout>

namespace lumivant {

UtilityPanel::UtilityPanel(QWidget* parent)
    : QWidget(parent), histogram_(new Histogram25), filmstrip_(new Filmstrip25) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kSpacing);
    histogram_->setFixedHeight(kFrameHeight);
    filmstrip_->setFixedHeight(kFrameHeight);
    layout->addWidget(histogram_);
    layout->addWidget(filmstrip_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    disposables_ += UIStateStore::instance().uiStateSubject().subscribe([this](const UIState& s) { updateFromUiState(s); });
}

// Ends the subscription first, as its callback uses this and both frames.
UtilityPanel::~UtilityPanel() { disposables_.dispose(); }

void UtilityPanel::updateFromUiState(const UIState& state) {
    // With one open document the film strip stays hidden even when its flag is set; with two it
    // shows.
    filmstrip_->setVisible(state.editor.panels.filmstrip && EditorSession::instance().documentCount() >= 2);
    histogram_->setVisible(state.editor.panels.histogram && !state.editor.cropEditing);
}

} // namespace lumivant
