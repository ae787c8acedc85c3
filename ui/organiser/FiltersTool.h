#pragma once
// The browser's "Files" tool: the sort order, the raster and raw file-type filters and the six
// rating filters (no rating, one to five stars), each box with the number of files of its kind in
// the current folder or project, whatever the filters. A choice writes its field of the working
// UIState, lists the browser again and publishes, marked `filterChanged` so that this tool does
// not refresh itself from its own publication. Any other publication, and the browser model's
// statistics stream (ratings changed), refresh the counts, the boxes and the sort choice.
// GUI thread only.
#include "ui/Tool.h"

#include <array>

class QCheckBox;

namespace lumivant {

class ComboBox;
struct UIState;

class FiltersTool : public Tool {
    Q_OBJECT
public:
    explicit FiltersTool(StylingCode styling);

    void addContents() override;
    void setupControls() override;
    std::string toolName() const override;

    // Counts, checked states and the stored sort order into the controls; runs no slot.
    void refresh();

    ComboBox* sortCombo = nullptr;
    QCheckBox* imagesCheck = nullptr;
    QCheckBox* rawCheck = nullptr;
    std::array<QCheckBox*, 6> ratingChecks{};

private slots:
    void handleFileType_Images();
    void handleFileType_Raw();
    void handleRatingFilter0();
    void handleRatingFilter1();
    void handleRatingFilter2();
    void handleRatingFilter3();
    void handleRatingFilter4();
    void handleRatingFilter5();
    void handleSortModeChange(int i);

private:
    void onUiState(const UIState& state);
    void refreshFileTypes();
    void refreshRatings();
    void refreshSortMode();
    void setRatingFilter(int rating);
    void applyFilterChange();
};

} // namespace lumivant
