#pragma once
// The filmed preview of an open image: a film picture of all of the image with its edit, kept
// with the edit it shows. Leaving an image keeps the picture its renderer holds of its present edit;
// closing the editor stores the picture of the edit as the catalog keeps it in preview slot 2 of
// the image's catalog entry (or project entry) after the edit (atClosing), and every save of
// another edit clears that slot, so a stored one always shows the stored edit; opening the image
// again reads it back. The canvas draws it, scaled, until the
// image's own film picture comes (it ranks below every picture of a renderer, PictureRank), and
// only while the document's edit is still the one it shows.
//
//   document.filmedPreview = filmed_preview::kept(*document.renderer, document.editSettings);
//   const QImage shown = filmed_preview::showing(document.filmedPreview, document.editSettings);
#include "state/EditSettings.h"

#include <QImage>

#include <opencv2/core/mat.hpp>

#include <cstddef>
#include <optional>

namespace lumivant {

class Renderer;

struct FilmedPreview {
    QImage picture;   // in the display's profile, as the canvas draws it
    EditSettings edit; // what it was filmed with
};

namespace filmed_preview {
inline constexpr int slot = 2;
// The longer side of a stored one at most: about a canvas on most screens, read back in a few
// milliseconds.
inline constexpr int storedSide = 1600;

// How many pictures closing keeps at hand, of at most keptPixels each, for an image opened again
// before the catalog holds its picture.
inline constexpr std::size_t keptAfterClosing = 8;
inline constexpr qsizetype keptPixels = 4'000'000;
// The renderer's film picture of all of the image with its present inputs (the whole frame's,
// or the canvas's own when it shows all of the image), with the edit they are, of keptPixels at
// most (a document left while zoomed in held its whole frame's, 96 MB at 24 MP, until the editor
// closed; the canvas draws it scaled to the image's place in any case); nothing while it holds
// none of them (a State or a prepared image newer than its pictures).
std::optional<FilmedPreview> kept(const Renderer& renderer, const EditSettings& edit);
// The picture, or a copy scaled down to keptPixels at most with its proportions.
QImage withinKeptPixels(const QImage& picture);

// The picture when the preview shows `edit` (no input of the renderer differs); else null.
QImage showing(const std::optional<FilmedPreview>& preview, const EditSettings& edit);
// The edit as the catalog gives it back when the image is opened again: what it leaves out (the
// perspective) left out.
EditSettings asStored(const EditSettings& edit);

// What closing does with an image's preview slot 2, which holds the picture of its stored edit:
// written only when the catalog holds no picture of that edit yet (so an image closed unchanged
// adds no file; a look whose grain is drawn afresh films new bytes each time), from the picture at
// hand where it shows the stored edit, else filmed anew with the stored edit where the picture at
// hand shows what the catalog leaves out.
enum class PictureAtHand { none, ofTheStoredEdit, ofWhatIsNotStored };
enum class AtClosing { leave, store, film };
constexpr AtClosing atClosing(bool catalogHoldsOne, PictureAtHand picture) {
    if (catalogHoldsOne) return AtClosing::leave;
    switch (picture) {
    case PictureAtHand::ofTheStoredEdit:
        return AtClosing::store;
    case PictureAtHand::ofWhatIsNotStored:
        return AtClosing::film;
    case PictureAtHand::none:
        break;
    }
    return AtClosing::leave;
}

// The picture as the catalog keeps it: 8-bit BGR, at most storedSide on its longer side; and a
// stored one back as a picture to draw. Any thread.
cv::Mat toStored(const QImage& picture);
QImage fromStored(const cv::Mat& bgr);
} // namespace filmed_preview

} // namespace lumivant
