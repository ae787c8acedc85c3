// What an image keeps when the work of a gone folder is brought to it: its own work, field by
// field, with the brought work filling only what it lacks; snapshot names that never collide.
#include "catalog/CarriedWork.h"

#include <gtest/gtest.h>

namespace lumivant {
namespace {

// Each row merges two sets of work and compares the whole struct, so a field that went wrong in
// any place fails the row. Rating and label are taken one by one, where 0 counts as not set. The
// two previews are not free fields: they follow the edit that wins, because a preview made with
// one edit would misrepresent another. Only when neither side has an edit is each preview filled
// on its own.
TEST(CarriedWork, TheImageHereKeepsEveryFieldItHasSetAndTakesTheOthers) {
    const EntryWork none{};
    const EntryWork editedHere{0, 0, false, "edit-here", "p1-here", "p2-here"};
    const EntryWork plainHere{0, 0, false, "", "plain-here", ""};
    const EntryWork brought{4, 2, true, "edit-gone", "p1-gone", "p2-gone"};
    const EntryWork broughtPlain{0, 0, false, "", "plain-gone", "film-gone"};
    const struct {
        const char* what;
        EntryWork here, brought, kept;
    } cases[] = {
        {"nothing here: all brought", none, brought, brought},
        {"nothing brought: all kept", editedHere, none, editedHere},
        {"a rating here stays", {2, 0, false, "", "", ""}, brought, {2, 2, true, "edit-gone", "p1-gone", "p2-gone"}},
        {"a label here stays", {0, 5, false, "", "", ""}, brought, {4, 5, true, "edit-gone", "p1-gone", "p2-gone"}},
        {"a flag is kept by either", {1, 1, true, "", "", ""}, none, {1, 1, true, "", "", ""}},
        {"an edit here stays with its previews", editedHere, brought, {4, 2, true, "edit-here", "p1-here", "p2-here"}},
        {"a brought edit takes its previews: the plain one here shows the image unedited", plainHere, brought,
         {4, 2, true, "edit-gone", "p1-gone", "p2-gone"}},
        {"a brought edit without previews leaves none", plainHere, {0, 0, false, "edit-gone", "", ""},
         {0, 0, false, "edit-gone", "", ""}},
        {"neither edited: a plain preview here stays, a missing one is brought", plainHere, broughtPlain,
         {0, 0, false, "", "plain-here", "film-gone"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The argument order matters: the image's own work comes first and wins. Swapped, the row
        // with a rating of 2 here and 4 brought would give 4.
        EXPECT_EQ(mergeBroughtWork(c.here, c.brought), c.kept);
    }
}

// Numbering starts at 2 and takes the first gap. With "Warm", "Warm (2)" and "Warm (3)" in use the
// result is "Warm (4)"; with only "Warm (2)" in use the plain "Warm" is free and stays.
TEST(CarriedWork, ABroughtSnapshotTakesTheFirstNameTheImageHereDoesNotUse) {
    const struct {
        std::string name;
        std::set<std::string> here;
        std::string kept;
    } cases[] = {
        {"Warm", {}, "Warm"},
        {"Warm", {"Cold", "Warm (2)"}, "Warm"},
        {"Warm", {"Warm"}, "Warm (2)"},
        {"Warm", {"Warm", "Warm (2)", "Warm (3)"}, "Warm (4)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(broughtSnapshotName(c.name, c.here), c.kept) << c.name << " among " << c.here.size();
    }
}

} // namespace
} // namespace lumivant
