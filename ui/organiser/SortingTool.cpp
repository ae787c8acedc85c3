/*
 * Both slots end in the same reload and publication; a sort choice writes its mode first.
 */
#include "ui/organiser/SortingTool.h"

#include "app/UIStateStore.h"
#include "catalog/BrowserModel.h"

namespace lumivant {

SortingTool::SortingTool(StylingCode styling) : Tool(styling, true) {}

void SortingTool::setupControls() { setToolEnabled(true); }

std::string SortingTool::toolName() const { return "Sorting Tool"; }

void SortingTool::handleAscending() {
    BrowserModel::instance().reload();
    UIStateStore::instance().publish();
}

void SortingTool::handleSortModeChange(int i) {
    const auto& modes = BrowserModel::instance().sortModeNames();
    // The sign is tested before the cast, which would turn -1 into a huge index. An index outside
    // the list changes and publishes nothing.
    if (i < 0 || static_cast<std::size_t>(i) >= modes.size()) {
        return;
    }
    UIStateStore::instance().uiState().browser.sorting.mode = modes[static_cast<std::size_t>(i)].first;
    handleAscending();
}

} // namespace lumivant
