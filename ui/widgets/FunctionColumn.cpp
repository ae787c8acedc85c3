/*
 * Ties a set of side panels to the UI state: each published state is turned into a name by
 * shownName_, and panels_ shows the panel of that name. Resizes of the column are passed on to the
 * panels.
 */
#include "ui/widgets/FunctionColumn.h"

#include "app/UIStateStore.h"

namespace lumivant {

FunctionColumn::FunctionColumn(QWidget* parent, ShownName shownName,
                               std::initializer_list<std::pair<const char*, QWidget*>> panels)
    : QWidget(parent), shownName_(shownName) {
    for (const auto& [name, panel] : panels) addPanel(name, panel);
    // Subscribed after the panels are added, so the first state finds them all.
    disposables_.add(
        UIStateStore::instance().uiStateSubject().subscribe([this](const UIState& state) { updateFromUiState(state); }));
}

// The subscription ends before the panels go.
FunctionColumn::~FunctionColumn() { disposables_.dispose(); }

// A panel added later gets its size at the next resize and its visibility at the next state.
void FunctionColumn::addPanel(const std::string& name, QWidget* panel) { panels_.add(*this, name, panel); }

void FunctionColumn::updateFromUiState(const UIState& state) { panels_.showNamed(*this, shownName_(state)); }

void FunctionColumn::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    panels_.fitTo(size());
}

void FunctionColumn::paintEvent(QPaintEvent*) { paintStyledBackground(*this); }

} // namespace lumivant
