/*
 * Connects the file type, rating and sort controls to the filter and sorting fields of the UI
 * state. Data runs both ways: a user action writes one field and goes through applyFilterChange,
 * which reloads the browser model and publishes; publications and statistics changes come back
 * through refresh, which rewrites captions, check marks and the sort entry. The filterChanged flag
 * separates the two directions, so the tool does not refresh on its own publication.
 */
#include "ui/organiser/FiltersTool.h"

#include "app/UIStateStore.h"
#include "catalog/BrowserModel.h"
#include "ui/ToolHeader.h"
#include "ui/widgets/ComboBox.h"
#include "ui/widgets/IconButton.h"
#include "ui/widgets/Separator.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

namespace lumivant {

namespace {

// "No Rating", then one star per point.
QString ratingLabel(int rating) {
    return rating == 0 ? QStringLiteral("No Rating") : QString(rating, QChar(0x2605));
}

// The label is inserted first, so a label containing a place marker such as %1 would take the
// count itself. The labels used here contain none.
QString withCount(const QString& label, int count) { return QStringLiteral("%1 (%2)").arg(label).arg(count); }

UIState& filtersUiState() { return UIStateStore::instance().uiState(); }

} // namespace

// Both subscriptions end in refresh, which writes to controls that addContents creates, so the
// contents must be built before the first publication or statistics change arrives.
FiltersTool::FiltersTool(StylingCode styling) : Tool(styling, true) {
    header()->titleLabel->setText(QStringLiteral("Files"));
    header()->resetButton->hide();
    header()->onOffSwitch->hide();
    disposables.add(UIStateStore::instance().uiStateSubject().subscribe([this](const UIState& state) { onUiState(state); }));
    disposables.add(BrowserModel::instance().statisticsChanged().subscribe([this](int) { refresh(); }));
}

std::string FiltersTool::toolName() const { return "Filters Tool"; }

void FiltersTool::addContents() {
    sortCombo = new ComboBox;
    // Entries are added in the order of sortModeNames, so a box index is also an index into that
    // list. refreshSortMode and handleSortModeChange both rely on this.
    for (const auto& [key, label] : BrowserModel::instance().sortModeNames()) {
        sortCombo->addItem(QString::fromStdString(label));
    }
    bodyLayout()->addWidget(sortCombo);
    addSpacing(12);
    imagesCheck = new QCheckBox;
    rawCheck = new QCheckBox;
    bodyLayout()->addWidget(imagesCheck);
    bodyLayout()->addWidget(rawCheck);
    addSpacing(2);
    bodyLayout()->addWidget(createSeparator());
    addSpacing(4);
    // The array index is the rating itself: box 0 stands for unrated files and box 5 for five
    // stars.
    for (int rating = 0; rating < 6; ++rating) {
        ratingChecks[static_cast<std::size_t>(rating)] = new QCheckBox(ratingLabel(rating));
        bodyLayout()->addWidget(ratingChecks[static_cast<std::size_t>(rating)]);
    }

    // clicked() and activated(int) report user actions, not calls to setChecked or
    // setCurrentIndex, so refresh can write the controls without setting off these handlers. The
    // names are matched as strings at run time: a renamed slot still compiles but loses its
    // connection.
    connect(imagesCheck, SIGNAL(clicked()), this, SLOT(handleFileType_Images()));
    connect(rawCheck, SIGNAL(clicked()), this, SLOT(handleFileType_Raw()));
    connect(ratingChecks[0], SIGNAL(clicked()), this, SLOT(handleRatingFilter0()));
    connect(ratingChecks[1], SIGNAL(clicked()), this, SLOT(handleRatingFilter1()));
    connect(ratingChecks[2], SIGNAL(clicked()), this, SLOT(handleRatingFilter2()));
    connect(ratingChecks[3], SIGNAL(clicked()), this, SLOT(handleRatingFilter3()));
    connect(ratingChecks[4], SIGNAL(clicked()), this, SLOT(handleRatingFilter4()));
    connect(ratingChecks[5], SIGNAL(clicked()), this, SLOT(handleRatingFilter5()));
    connect(sortCombo, SIGNAL(activated(int)), this, SLOT(handleSortModeChange(int)));
}

// The header's on/off switch is hidden, so the tool is enabled here instead.
void FiltersTool::setupControls() { setToolEnabled(true); }

void FiltersTool::onUiState(const UIState& state) {
    // With the flag set, the controls already show what the user chose. New counts have their own
    // way in, through statisticsChanged.
    if (!state.filterChanged) {
        refresh();
    }
}

void FiltersTool::refresh() {
    refreshFileTypes();
    refreshRatings();
    refreshSortMode();
}

void FiltersTool::refreshFileTypes() {
    const BrowserStatistics& statistics = BrowserModel::instance().statistics();
    const UIState::Browser::Filter& filter = filtersUiState().browser.filter;
    imagesCheck->setText(withCount(QStringLiteral("JPG, TIFF, PNG"), statistics.rasterCount));
    rawCheck->setText(withCount(QStringLiteral("Raw"), statistics.rawCount));
    imagesCheck->setChecked(filter.showRaster);
    rawCheck->setChecked(filter.showRaw);
}

void FiltersTool::refreshRatings() {
    const BrowserStatistics& statistics = BrowserModel::instance().statistics();
    const auto& showRating = filtersUiState().browser.filter.showRating;
    for (std::size_t rating = 0; rating < ratingChecks.size(); ++rating) {
        // With 12 files rated 3, the caption is three stars followed by "(12)".
        ratingChecks[rating]->setText(withCount(ratingLabel(static_cast<int>(rating)), statistics.ratingCounts[rating]));
        ratingChecks[rating]->setChecked(showRating[rating]);
    }
}

// The stored order, which governs the list, is what the box shows; a key that is none of the
// sort modes shows the first entry (the list then keeps its name order).
void FiltersTool::refreshSortMode() {
    const auto& modes = BrowserModel::instance().sortModeNames();
    const std::string& stored = filtersUiState().browser.sorting.mode;
    int index = 0;
    for (std::size_t i = 0; i < modes.size(); ++i) {
        if (modes[i].first == stored) {
            index = static_cast<int>(i);
        }
    }
    sortCombo->setCurrentIndex(index);
}

void FiltersTool::handleFileType_Images() {
    filtersUiState().browser.filter.showRaster = imagesCheck->isChecked();
    applyFilterChange();
}

void FiltersTool::handleFileType_Raw() {
    filtersUiState().browser.filter.showRaw = rawCheck->isChecked();
    applyFilterChange();
}

void FiltersTool::handleRatingFilter0() { setRatingFilter(0); }
void FiltersTool::handleRatingFilter1() { setRatingFilter(1); }
void FiltersTool::handleRatingFilter2() { setRatingFilter(2); }
void FiltersTool::handleRatingFilter3() { setRatingFilter(3); }
void FiltersTool::handleRatingFilter4() { setRatingFilter(4); }
void FiltersTool::handleRatingFilter5() { setRatingFilter(5); }

// Each box controls its own flag: unchecking the three-star box sets showRating[3] to false and
// leaves the other five as they are.
void FiltersTool::setRatingFilter(int rating) {
    const auto index = static_cast<std::size_t>(rating);
    filtersUiState().browser.filter.showRating[index] = ratingChecks[index]->isChecked();
    applyFilterChange();
}

void FiltersTool::handleSortModeChange(int i) {
    const auto& modes = BrowserModel::instance().sortModeNames();
    // The sign is tested before the cast, since -1, Qt's index for no entry, would become a huge
    // unsigned number.
    if (i < 0 || static_cast<std::size_t>(i) >= modes.size()) {
        return;
    }
    filtersUiState().browser.sorting.mode = modes[static_cast<std::size_t>(i)].first;
    applyFilterChange();
}

// The handlers store the new choice before calling this, so the reload runs with it in place. The
// flag is set ahead of the publication because onUiState reads it there, and the reload is called
// first so that it precedes the observers' reactions.
void FiltersTool::applyFilterChange() {
    filtersUiState().filterChanged = true;
    BrowserModel::instance().reload();
    UIStateStore::instance().publish();
}

} // namespace lumivant
