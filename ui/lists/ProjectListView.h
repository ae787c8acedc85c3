#pragma once
// The catalog's projects in the browser's project panel, one 250 x 56 cell per project with its
// image count, the browser's selected project selected. A click makes its project the selected
// one (and the list does not rebuild on that publication); a double click edits the project.
// Filled 100 ms after it is made and again on every other UIState publication. GUI thread only.
#include "ui/lists/BaseListView.h"

namespace lumivant {

struct ProjectSummary;

class ProjectListView : public BaseListView {
    Q_OBJECT
public:
    static constexpr QSize kCell{250, 56};
    static constexpr int kFirstRebuildMs = 100;

    explicit ProjectListView(QWidget* parent = nullptr);

    // Cells whose id, name and count still match their project are kept; the selection follows
    // the browser's selected project.
    void rebuild();

protected:
    void onItemClicked(int index) override;

private:
    static bool matches(const BaseListItem* cell, const ProjectSummary& project);
};

} // namespace lumivant
