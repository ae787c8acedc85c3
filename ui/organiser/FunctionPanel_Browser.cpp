#include "ui/organiser/FunctionPanel_Browser.h"

#include "app/UIStateStore.h"
#include "ui/organiser/DirBrowserPanel.h"
#include "ui/organiser/ProjectPanel.h"

namespace lumivant {

FunctionPanel_Browser::FunctionPanel_Browser(QWidget* parent) : QWidget(parent) {
    addPanel(panels::functionFolders, new DirBrowserPanel);
    addPanel(panels::functionProjects, new ProjectPanel);
    disposables_.add(
        UIStateStore::instance().uiStateSubject().subscribe([this](const UIState& state) { updateFromUiState(state); }));
}

// The subscription ends before the panels go.
FunctionPanel_Browser::~FunctionPanel_Browser() { disposables_.dispose(); }

void FunctionPanel_Browser::addPanel(const std::string& name, QWidget* panel) { panels_.add(*this, name, panel); }

void FunctionPanel_Browser::updateFromUiState(const UIState& state) {
    panels_.showNamed(*this, state.browser.panels.function);
}

void FunctionPanel_Browser::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    panels_.fitTo(size());
}

void FunctionPanel_Browser::paintEvent(QPaintEvent*) { paintStyledBackground(*this); }

} // namespace lumivant
