#pragma once
// What becomes of an image's work when the work of a gone folder is brought to the folder where
// the image is now: a folder followed after a rename, or the work carried to a copy on the user's
// answer. The rule: nothing the user did to the image here is overwritten. A field the image here
// has set (a rating, a colour label, the flag, an edit) keeps its value; a field it has not set
// takes the brought one. The previews go with the edit they show. A brought snapshot whose name
// the image here already uses is kept beside it under a name of its own.
//
//   const EntryWork kept = mergeBroughtWork(here, brought);
//   const std::string name = broughtSnapshotName(snapshot.name, namesHere);
#include <set>
#include <string>

namespace lumivant {

// The work an entry holds in its own row. Empty blob ids: none.
struct EntryWork {
    int rating = 0;     // 0: not rated
    int colorLabel = 0; // 0: no label
    bool flagged = false;
    std::string editBlob;
    std::string preview1Blob;
    std::string preview2Blob;
    bool operator==(const EntryWork&) const = default;
};

EntryWork mergeBroughtWork(const EntryWork& here, const EntryWork& brought);

// The name itself when the image here holds no snapshot of it, else the first of "name (2)",
// "name (3)" … it does not hold.
std::string broughtSnapshotName(const std::string& name, const std::set<std::string>& namesHere);

} // namespace lumivant
