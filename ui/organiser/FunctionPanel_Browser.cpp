#include "ui/organiser/FunctionPanel_Browser.h"

#include "app/UIStateStore.h"
#include "ui/organiser/DirBrowserPanel.h"
#include "ui/organiser/ProjectPanel.h"

#include <QPainter>
#include <QStyleOption>

namespace lumivant {

FunctionPanel_Browser::FunctionPanel_Browser(QWidget* parent) : QWidget(parent) {
    addPanel(panels::functionFolders, new DirBrowserPanel);
    addPanel(panels::functionProjects, new ProjectPanel);
    disposables_.add(
        UIStateStore::instance().uiStateSubject().subscribe([this](const UIState& state) { updateFromUiState(state); }));
}

// The subscription ends before the panels go.
FunctionPanel_Browser::~FunctionPanel_Browser() { disposables_.dispose(); }

void FunctionPanel_Browser::addPanel(const std::string& name, QWidget* panel) {
    panel->setParent(this);
    if (!panels_.emplace(name, panel).second) {
        panel->hide(); // owned here, but no name shows it
    }
}

void FunctionPanel_Browser::updateFromUiState(const UIState& state) {
    const std::string& name = state.browser.panels.function;
    for (const auto& [panelName, panel] : panels_) {
        panel->setVisible(panelName == name);
    }
    setVisible(!name.empty());
}

void FunctionPanel_Browser::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    for (const auto& [name, panel] : panels_) {
        panel->setFixedSize(size());
    }
}

// A plain QWidget subclass draws no style-sheet background of its own.
void FunctionPanel_Browser::paintEvent(QPaintEvent*) {
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

} // namespace lumivant
