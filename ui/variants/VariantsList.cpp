/*
 * Fills the variants list with one cell for each visible preset, rendered over the chosen image.
 * Showing the list or switching captions queues a rebuild, which loads the image into the render
 * state and then reuses or creates cells. Hiding the list drops its cells. A click on a cell runs
 * the variants cancel command.
 */
#include "ui/variants/VariantsList.h"

#include "app/Handover.h"
#include "app/UIStateStore.h"
#include "catalog/BrowserModel.h"
#include "commands/CommandKeys.h"
#include "commands/CommandManager.h"
#include "imaging/FileKinds.h"
#include "imaging/ImageConversions.h"
#include "session/RenderState.h"
#include "state/presets/PresetsManager.h"
#include "ui/Dialogs.h"
#include "ui/variants/VariantsItem.h"


namespace lumivant {

VariantsList::VariantsList(QWidget* parent) : BaseListView(Vertical, parent) {
    setObjectName(QStringLiteral("VariantsList"));
    UIStateStore& store = UIStateStore::instance();
    showCaptions_ = store.uiState().variantsSwitch;
    subscriptions += store.uiStateSubject().subscribe([this](const UIState& state) { onUiState(state); });
}

void VariantsList::onUiState(const UIState& state) {
    // The UI state is published for other changes too; without this check each of them would
    // discard the cells.
    if (state.variantsSwitch == showCaptions_) {
        return;
    }
    showCaptions_ = state.variantsSwitch;
    // Kept cells would keep the height they were built with.
    clear();
    if (isVisible()) {
        scheduleRebuild();
    }
}

void VariantsList::showEvent(QShowEvent* event) {
    BaseListView::showEvent(event);
    scheduleRebuild();
}

void VariantsList::hideEvent(QHideEvent* event) {
    BaseListView::hideEvent(event);
    clear();
}

void VariantsList::scheduleRebuild() {
    // Requests made before the queued call runs are merged into one rebuild, so the image is
    // loaded once for them.
    if (rebuildScheduled_) {
        return;
    }
    rebuildScheduled_ = true;
    postTo(this, [this] {
        // Cleared before building, so a request made during the rebuild queues another one.
        rebuildScheduled_ = false;
        // Hidden meanwhile: the next showing builds.
        if (isVisible()) {
            rebuild();
        }
    });
}

bool VariantsList::loadCurrentImage() {
    const std::string path = BrowserModel::instance().variantsImagePath();
    if (isRawFile(path)) {
        showErrorDialog(QStringLiteral("RAW files are not supported in Variants yet."));
        return false;
    }
    if (!isRasterFile(path)) {
        showErrorDialog(QStringLiteral("Only image files can be shown in Variants."));
        return false;
    }
    const cv::Mat image = loadImage8BGR(path, false);
    if (image.empty()) {
        showErrorDialog(QStringLiteral("The image could not be read."));
        return false;
    }
    // Reached only with a readable raster image; after a failure the render state keeps its
    // earlier input and imagePath_ its earlier path.
    RenderState::instance().setInputImage(image);
    imagePath_ = path;
    return true;
}

void VariantsList::rebuild() {
    // The image must be in place before the cells, since a new cell asks for its render in its
    // constructor.
    if (!loadCurrentImage()) {
        return;
    }
    setSpacing(QSize(kGap, kGap));
    // Set before the loop, because new cells are built with itemSize().
    setItemSize(showCaptions_ ? kCaptionedCell : kSquareCell);
    const PresetsState presets = PresetsManager::instance().visiblePresets();
    std::vector<BaseListItem*> cells;
    cells.reserve(presets.size());
    for (const PresetEntryPtr& preset : presets.entries()) {
        // Cells are matched by preset path, which is their identifier. When none is found the cast
        // yields null and a new cell is made.
        if (auto* kept = qobject_cast<VariantsItem*>(findItem(preset->path))) {
            kept->renderOnCurrentInput(); // the image may be another one
            cells.push_back(kept);
            continue;
        }
        const std::string caption = preset->creator.empty() ? std::string() : "by " + preset->creator;
        cells.push_back(new VariantsItem(preset->path, preset->caption, caption, itemSize(), nullptr));
    }
    // The cells are handed over in the order of the visible presets, kept and new ones mixed.
    setItems(cells);
}

// The index is ignored: whichever cell is clicked, the same command runs without arguments.
void VariantsList::onItemClicked(int) { CommandManager::instance().execute(ck::variants::Cancel, CommandArgs{}); }

} // namespace lumivant
