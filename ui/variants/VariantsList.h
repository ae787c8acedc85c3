#pragma once
// The variants list: the browser's variants image (BrowserModel::variantsImagePath) rendered with
// each preset of the presets manager's visible list, in its order, as 600-px cells in rows that
// wrap. The cells exist only while the list is shown: every showing loads the image and builds
// them, hiding drops them (deleted on later turns). UIState::variantsSwitch gives the cells their
// caption rows (600 x 640) or leaves them square (600 x 600); a change of it builds the cells afresh. A click on any cell
// leaves the workspace ("ck.variants.Cancel"). Only raster images are taken: any other path is
// refused with an error message and builds no cell. GUI thread only.
#include "ui/lists/BaseListView.h"

#include <string>

namespace lumivant {

struct UIState;

class VariantsList : public BaseListView {
    Q_OBJECT
public:
    static constexpr QSize kCaptionedCell{600, 640};
    static constexpr QSize kSquareCell{600, 600};
    static constexpr int kGap = 4;

    explicit VariantsList(QWidget* parent = nullptr);

    // The image of the last accepted build.
    const std::string& imagePath() const { return imagePath_; }
    bool showCaptions() const { return showCaptions_; }

protected:
    void onItemClicked(int index) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void onUiState(const UIState& state);
    // The build runs from the event loop, not inside the show or the publication that asks for
    // it: a refused image opens a modal message.
    void scheduleRebuild();
    // Hands the variants image to the render state; false (with a message) when it is refused.
    bool loadCurrentImage();
    void rebuild();

    std::string imagePath_;
    bool showCaptions_ = true;
    bool rebuildScheduled_ = false;
};

} // namespace lumivant
