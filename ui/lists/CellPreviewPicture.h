#pragma once
// Which picture of a browser cell the full-screen preview shows until its own load ends. An image
// shown with its stored edit (the browser's film preview on) is never shown without it: first its
// filmed preview (FilmedPreview.h: always of the stored edit, and larger than a cell), else the
// cell's rendered picture of the edit, else nothing; the cell's loaded picture only for an image
// shown as it is. A cell whose pictures are cut to its square, or not made, gives none of them.
//
//   switch (cellPreviewPicture({.filmPreview = on, .edited = edit.has_value(), ...})) { ... }

namespace lumivant {

enum class CellPreviewPicture { None, Loaded, Rendered, Filmed };

struct CellPreviewFacts {
    bool filmPreview = false;   // the browser's film preview is on
    bool edited = false;        // the image has a stored edit
    bool filmedPreview = false; // a filmed preview of that edit is at hand
    bool rendered = false;      // the cell holds a rendered picture of the edit
    bool wholePictures = false; // the cell's pictures are made and show all of the image
};

constexpr CellPreviewPicture cellPreviewPicture(const CellPreviewFacts& facts) {
    if (!facts.filmPreview || !facts.edited) {
        return facts.wholePictures ? CellPreviewPicture::Loaded : CellPreviewPicture::None;
    }
    if (facts.filmedPreview) {
        return CellPreviewPicture::Filmed;
    }
    return facts.rendered && facts.wholePictures ? CellPreviewPicture::Rendered : CellPreviewPicture::None;
}

} // namespace lumivant
