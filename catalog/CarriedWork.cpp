#include "catalog/CarriedWork.h"

namespace lumivant {

EntryWork mergeBroughtWork(const EntryWork& here, const EntryWork& brought) {
    EntryWork kept = here;
    kept.rating = here.rating > 0 ? here.rating : brought.rating;
    kept.colorLabel = here.colorLabel > 0 ? here.colorLabel : brought.colorLabel;
    kept.flagged = here.flagged || brought.flagged;
    if (!here.editBlob.empty()) {
        return kept; // its own edit, with the previews made of it
    }
    if (!brought.editBlob.empty()) {
        // Previews of an edit show that edit: the ones made here show the image unedited.
        kept.editBlob = brought.editBlob;
        kept.preview1Blob = brought.preview1Blob;
        kept.preview2Blob = brought.preview2Blob;
        return kept;
    }
    // Neither edited: either preview shows the same image as it is.
    kept.preview1Blob = here.preview1Blob.empty() ? brought.preview1Blob : here.preview1Blob;
    kept.preview2Blob = here.preview2Blob.empty() ? brought.preview2Blob : here.preview2Blob;
    return kept;
}

std::string broughtSnapshotName(const std::string& name, const std::set<std::string>& namesHere) {
    if (!namesHere.contains(name)) {
        return name;
    }
    for (int n = 2;; ++n) {
        std::string numbered = name + " (" + std::to_string(n) + ")";
        if (!namesHere.contains(numbered)) {
            return numbered;
        }
    }
}

} // namespace lumivant
