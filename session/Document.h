#pragma once
// One image open in the editor: its edit state, its undo records and, while it is or was the
// current document, its renderer. Owned by the editing session; GUI thread only.
#include "catalog/FsUtil.h"
#include "session/FilmedPreview.h"
#include "state/EditSettings.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumivant {

class Renderer;

struct Document {
    std::string path;
    std::string projectEntryId; // empty for an image opened from a folder
    EditSettings editSettings;  // request flags included, until the next applied change clears them
    std::shared_ptr<Renderer> renderer; // empty until the document first becomes current
    bool hasStoredEdit = false; // an edit came from the catalog when the image was opened
    bool modified = false;      // never cleared while the document is open
    // The film picture of an edit of it: the catalog's (read when it first becomes current), then
    // the one its renderer held when it was left.
    std::optional<FilmedPreview> filmedPreview;
    bool filmedPreviewRead = false;
    // The edit whose picture the catalog's preview slot 2 holds (or a job of closing writes): the
    // stored edit, when a picture of it was found as the image was made current.
    std::optional<EditSettings> catalogPictureEdit;
    // Why its file gave no picture, as the user was told on this visit (made current again, it is
    // told again); empty while it has one or is still loading.
    std::string openFailure;
    // What is wrong with the picture its file gave (damaged, shown as far as it decodes), as the
    // user was told on this visit; empty while nothing is.
    std::string openWarning;
    // The file and the folders above it as they were when last seen at `path` (the file first), to
    // find it again after it or a folder above it is renamed.
    std::vector<fsutil::FileIdentity> pathIdentities;
    bool fileGoneTold = false; // gone from `path` and not found: the user was told
    // Its file was written again at `path` (in place, or replaced by a rename): loaded anew, with
    // its edit, once the writes rest.
    bool rewritten = false;
    // The undo records and the one equal to the present state; kept by the edit history.
    std::vector<EditSettings> historyRecords;
    int historyIndex = 0;
};

} // namespace lumivant
