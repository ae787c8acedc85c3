#include "ui/workspaces/FunctionPanel.h"

#include "app/UIStateStore.h"
#include "ui/workspaces/PresetsPanel.h"
#include "ui/workspaces/SnapshotsPanel.h"

namespace lumivant {

FunctionPanel::FunctionPanel(QWidget* parent) : QWidget(parent) {
    addPanel(panels::functionPresets, new PresetsPanel);
    addPanel(panels::functionSnapshots, new SnapshotsPanel);
    disposables_.add(
        UIStateStore::instance().uiStateSubject().subscribe([this](const UIState& state) { updateFromUiState(state); }));
}

// The subscription ends before the panels go.
FunctionPanel::~FunctionPanel() { disposables_.dispose(); }

void FunctionPanel::addPanel(const std::string& name, QWidget* panel) { panels_.add(*this, name, panel); }

void FunctionPanel::updateFromUiState(const UIState& state) { panels_.showNamed(*this, state.editor.panels.function); }

void FunctionPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    panels_.fitTo(size());
}

void FunctionPanel::paintEvent(QPaintEvent*) { paintStyledBackground(*this); }

} // namespace lumivant
