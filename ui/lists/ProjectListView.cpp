/*
 * Keeps a column of project cells in step with the catalog and with the selected project in the UI
 * state. A rebuild reads the catalog, compares it with the cells in order, replaces just the cells
 * that differ, and then corrects the selection. A click goes the other way: it writes the
 * selection into the state and publishes it.
 */
#include "ui/lists/ProjectListView.h"

#include "app/UIStateStore.h"
#include "catalog/CatalogRepository.h"
#include "ui/lists/ProjectItem.h"

#include <QLabel>
#include <QTimer>

namespace lumivant {

ProjectListView::ProjectListView(QWidget* parent) : BaseListView(Vertical, parent) {
    setObjectName(QStringLiteral("ProjectListView"));
    setSpacing(QSize(0, 2));
    setItemSize(kCell);
    subscriptions += UIStateStore::instance().uiStateSubject().subscribe([this](const UIState& state) {
        if (!state.projectChosen) {
            rebuild();
        }
    });
    // The view is the timer's context object, so the call is dropped if the view is destroyed
    // first.
    QTimer::singleShot(kFirstRebuildMs, this, &ProjectListView::rebuild);
}

bool ProjectListView::matches(const BaseListItem* cell, const ProjectSummary& project) {
    const auto* item = qobject_cast<const ProjectItem*>(cell);
    return item != nullptr && item->identifier() == project.id &&
           item->nameLabel().text() == QString::fromStdString(project.name) && item->entryCount() == project.entryCount;
}

void ProjectListView::rebuild() {
    const std::vector<ProjectSummary> projects = CatalogRepository::instance().listProjects();
    bool unchanged = items().size() == projects.size();
    for (std::size_t i = 0; unchanged && i < projects.size(); ++i) {
        unchanged = matches(items()[i], projects[i]);
    }
    if (!unchanged) {
        std::vector<BaseListItem*> cells;
        cells.reserve(projects.size());
        for (const ProjectSummary& project : projects) {
            // A cell with the right id but an old name or count is replaced, not updated. If A
            // still has 3 images and B went from 5 to 6, A's cell is reused and B gets a new one.
            BaseListItem* cell = findItem(project.id);
            if (cell == nullptr || !matches(cell, project)) {
                auto* created = new ProjectItem(itemSize(), project.name, project.id, nullptr);
                created->setCount(project.entryCount);
                cell = created;
            }
            cells.push_back(cell);
        }
        setItems(cells);
    }
    const std::string& chosen = UIStateStore::instance().uiState().browser.projects.selectedId;
    // No selected cell counts as an empty id, so an empty choice with nothing selected touches no
    // cell. A replaced cell that was selected leaves a mismatch here, and its successor is
    // selected.
    const BaseListItem* selected = firstSelectedItem();
    if ((selected != nullptr ? selected->identifier() : std::string()) != chosen) {
        for (BaseListItem* cell : items()) {
            cell->setSelected(cell->identifier() == chosen);
        }
    }
}

void ProjectListView::onItemClicked(int index) {
    UIStateStore& store = UIStateStore::instance();
    UIState& state = store.uiState();
    state.browser.projects.selectedId = items().at(static_cast<std::size_t>(index))->identifier();
    // Set before publish, because the subscription made in the constructor tests it to skip the
    // rebuild.
    state.projectChosen = true;
    store.publish();
}

} // namespace lumivant
