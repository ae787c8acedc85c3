// The film-damage and overscan sections' defaults agree with the patch and gate repositories, which
// are built from the same records.
#include "JsonTestSupport.h"

#include <gtest/gtest.h>

#include "overscan/GateCatalogue.h"
#include "overscan/GateRepository.h"
#include "overscan/PatchBundle.h"
#include "overscan/PatchRepository.h"
#include "state/State.h"

namespace {

using namespace lumivant;
using namespace lumivant::states;

// The text comparison cannot see members that are not saved, such as amount_factor, so those are
// compared one by one after it.
void expectSamePatch(const PatchState& a, const PatchState& b) {
    EXPECT_EQ(test::writeDoc(a), test::writeDoc(b)); // every saved member
    EXPECT_EQ(a.amount_factor, b.amount_factor);
    EXPECT_EQ(a.reference_width, b.reference_width);
    EXPECT_EQ(a.scale_y_enabled, b.scale_y_enabled);
    EXPECT_EQ(a.scale_x_enabled, b.scale_x_enabled);
    EXPECT_EQ(a.random_warp, b.random_warp);
    EXPECT_EQ(a.random_angle, b.random_angle);
    EXPECT_EQ(a.scale.out_hi, b.scale.out_hi);
}

TEST(RepositoryDefaults, FilmDamageHasOneEntryPerKindInRepositoryOrder) {
    const FilmDamage section;
    const auto& repository = get_patch_repository();
    // The empty filter supplies the expected order: entry i of the section must hash to ids[i].
    const auto ids = repository->filter({});
    const auto patches = section.patches();
    // These asserts end the test on a wrong count, before patches[2] or ids[i] is indexed out of
    // range.
    ASSERT_EQ(patches.size(), ids.size());
    ASSERT_EQ(patches.size(), 3u);
    EXPECT_EQ(patches[0].id, "dust");
    EXPECT_EQ(patches[1].id, "hairs");
    EXPECT_EQ(patches[2].id, "scratches");
    for (std::size_t i = 0; i < ids.size(); ++i) {
        EXPECT_EQ(patches[i].id_hash(), ids[i]);
        expectSamePatch(patches[i], repository->find(ids[i])->state());
    }
    EXPECT_FALSE(patches[2].random_warp); // scratches differ from the plain record here
}

TEST(RepositoryDefaults, ACopyHasTheSourcesEntriesNotTheRepositorys) {
    FilmDamage source;
    // Erasing "dust" leaves "hairs" and "scratches", so a copy that kept the entries a new section
    // starts with would show three instead of two.
    source.damage_types.erase(source.damage_types.begin());
    source.damage_types[0].amount_factor = 0.125f;
    const FilmDamage copy(source);
    ASSERT_EQ(copy.patchCount(), 2u);
    EXPECT_EQ(copy.damage_types[0].id, "hairs");
    EXPECT_EQ(copy.damage_types[0].amount_factor, 0.125f);
    // This section starts with the repository's three entries; a count of two afterwards shows
    // that assignment replaces the list and does not merge into it.
    FilmDamage assigned;
    assigned = source;
    EXPECT_EQ(assigned.patchCount(), 2u);
}

TEST(RepositoryDefaults, TwoEntryDocumentIntoThreeEntrySectionKeepsUnsavedMembers) {
    FilmDamage written;
    written.damage_types.resize(2);
    written.damage_types[0].id = "dust";
    written.damage_types[1].id = "hairs";
    // The target starts with three entries. Loading drops the third and reads into the first two
    // in place, so the factors 0.5 and 0.25, which the document does not carry, must survive.
    FilmDamage target;
    target.damage_types[0].amount_factor = 0.5f;
    target.damage_types[1].amount_factor = 0.25f;
    test::readDoc(test::writeDoc(written), target);
    ASSERT_EQ(target.patchCount(), 2u);
    EXPECT_EQ(target.damage_types[0].amount_factor, 0.5f);
    EXPECT_EQ(target.damage_types[1].amount_factor, 0.25f);
}

TEST(RepositoryDefaults, OverscanTakesTheDefaultGatesId) {
    // The catalogue's default key, the repository's record and the section's constant must all
    // name the same gate.
    const auto gate = gate_repository()->find(impl::gate_repo_impl::default_gate_key());
    ASSERT_TRUE(gate);
    EXPECT_EQ(Overscan{}.id, gate->id);
    EXPECT_EQ(Overscan{}.id, defaultGateId);
}

} // namespace
