/*
 * Builds five lists of named looks and saves each as a JSON index file. Bloom, grain and halation
 * looks copy an enabled section and change a few settings, so whatever a look leaves alone follows
 * the section's defaults. Damage looks come from damage(), which fills in the patches that a new
 * FilmDamage offers. add() puts each finished section into its list, and writeEffectIndexFiles()
 * passes the lists to writeList() one after another. A list names its default look by id, so that
 * id must match one of the looks added to it.
 */
#include "profiles/ProfileRepositoryJson.h" // cereal's JSON archive first

#include "EffectLooks.h"
#include "profiles/detail/XmpProfileFile.h"

#include <filesystem>
#include <sstream>
#include <stdexcept>

namespace lumivant::tools {

using namespace lumivant::states;
namespace lists = lumivant::states::detail;

namespace {

// A template so that one helper serves every list type. Name and id are both strings, so swapping
// them at a call still compiles.
template <class List, class Section>
void add(List& list, std::string name, std::string id, const Section& section) {
    // The braces fill the profile by position: name, id, section.
    list.profiles.push_back({std::move(name), std::move(id), section});
}

// Filled by position in the calls below, so reordering these fields would silently swap the
// amounts: {2.0f, 0.0f, 1.0f} means dust 2, no scratches, hairs 1.
struct DamageAmounts {
    float dust;
    float scratches;
    float hairs;
};

// Starts from the patch kinds of the damage assets (their order and stock settings) and sets how
// many patches of each kind show; a kind with none is switched off.
FilmDamage damage(DamageAmounts amounts, float opacity, float chromaticity, float totalAmount) {
    // A fresh section for each call, so no look inherits patch settings from the one before it.
    FilmDamage section;
    section.enabled = true;
    section.opacity.value = opacity;
    section.chromaticity.value = chromaticity;
    section.total_amount.value = totalAmount;
    // `patch` is a copy, so its changes reach the section only through setPatch() at the end of
    // the loop body.
    for (PatchState patch : section.patches()) {
        // An id other than "dust" or "scratches" takes the hairs amount.
        const float amount = patch.id == "dust" ? amounts.dust : patch.id == "scratches" ? amounts.scratches : amounts.hairs;
        patch.amount.value = amount;
        // Derived from the amount so the two cannot disagree: scratches of 0 in Clean Print give a
        // disabled patch, dust of 2 an enabled one.
        patch.enabled = amount > 0.0f;
        section.setPatch(patch);
    }
    // Stops the run unless the section ends up with exactly three patches, so that no incomplete
    // look is saved. It checks the count and not the ids.
    if (section.patchCount() != 3) {
        throw std::runtime_error("the damage assets do not offer dust, scratches and hairs");
    }
    return section;
}

template <class List> void writeList(const List& list, const std::filesystem::path& path) {
    // The whole text is built in memory first, so an exception while serializing leaves the folder
    // and any existing file untouched.
    std::ostringstream text;
    write_profile_list(list, text);
    // Does nothing when the folder already exists, as for the second damage list.
    std::filesystem::create_directories(path.parent_path());
    lumivant::detail::writeFileAtomically(path.string(), text.str());
}

} // namespace

// Each look starts from `base` and not from the look before it, so one can be changed or removed
// without affecting the others.
lists::BloomProfileList bloomLooks() {
    lists::BloomProfileList list;
    // Chosen by id and not by position; Classic is the second entry.
    list.default_id = "bloom-classic";
    Bloom base;
    base.enabled = true;

    Bloom mist = base; // a whisper of glow over the whole frame, like a light diffusion filter
    // Of the looks that set this threshold, Dreamy has the lowest at 50 and Highlight Sparkle the
    // highest at 90, in line with a glow over the frame against one on the brightest points only.
    mist.bloom.thresholds.upper_value = 60.0f;
    mist.bloom.diffusion_amount.value = 85.0f;
    mist.bloom.brightness_amplify.value = 30.0f;
    mist.impact.value = 35.0f;
    add(list, "Soft Mist", "bloom-soft-mist", mist);

    // The section's defaults with nothing but `enabled` set, so a change to the Bloom defaults
    // changes this look.
    add(list, "Classic", "bloom-classic", base);

    Bloom sparkle = base; // only the brightest points flare, tight and crisp
    sparkle.bloom.thresholds.upper_value = 90.0f;
    sparkle.bloom.diffusion_amount.value = 35.0f;
    sparkle.bloom.brightness_amplify.value = 70.0f;
    sparkle.falloff.value = 15.0f;
    sparkle.impact.value = 55.0f;
    add(list, "Highlight Sparkle", "bloom-highlight-sparkle", sparkle);

    Bloom dreamy = base; // wide, bright and a little washed out
    dreamy.bloom.thresholds.upper_value = 50.0f;
    dreamy.bloom.diffusion_amount.value = 95.0f;
    dreamy.bloom.brightness_amplify.value = 60.0f;
    dreamy.saturation.value = 80.0f;
    dreamy.impact.value = 75.0f;
    add(list, "Dreamy", "bloom-dreamy", dreamy);

    // The only bloom look that sets the lights mask level; the others keep the default.
    Bloom neon = base; // saturated glow around night lights
    neon.bloom.thresholds.upper_value = 75.0f;
    neon.bloom.diffusion_amount.value = 60.0f;
    neon.bloom.brightness_amplify.value = 80.0f;
    neon.lights_mask_level.value = 70.0f;
    neon.impact.value = 65.0f;
    add(list, "Night Neon", "bloom-night-neon", neon);
    return list;
}

// Medium is the default and sets only scale and amount. The other looks also adjust colour,
// clumping or tone response.
lists::GrainProfileList grainLooks() {
    lists::GrainProfileList list;
    list.default_id = "grain-medium";
    Grain base;
    base.enabled = true;

    Grain fine = base; // slow 35 mm stock, barely visible at full size
    fine.scale.value = 1.0f;
    fine.amount.value = 12.0f;
    fine.color.value = 30.0f;
    fine.resolution_factor.value = 85.0f;
    add(list, "Fine", "grain-fine", fine);

    Grain medium = base; // ISO 400 35 mm
    medium.scale.value = 2.0f;
    medium.amount.value = 22.0f;
    add(list, "Medium", "grain-medium", medium);

    Grain coarse = base; // fast stock, pushed a stop
    coarse.scale.value = 4.0f;
    coarse.amount.value = 35.0f;
    coarse.cluster_size = 2.2f;
    coarse.shadows.value = 65.0f;
    coarse.resolution_factor.value = 55.0f;
    add(list, "Coarse", "grain-coarse", coarse);

    // Larger in scale than Coarse (6 against 4) but lower in amount (30 against 35), so the
    // character comes from the size of the clumps rather than from strength.
    Grain super16 = base; // the small gauge enlarged: big, colourful clumps
    super16.scale.value = 6.0f;
    super16.amount.value = 30.0f;
    super16.color.value = 65.0f;
    super16.cluster_size = 2.6f;
    super16.resolution_factor.value = 45.0f;
    add(list, "Super 16", "grain-super16", super16);

    Grain bwPushed = base; // silver grain: no colour, strong in the midtones
    // The flag and the colour amount are both set, so the stored look says "no colour" in either
    // field.
    bwPushed.is_colored = false;
    bwPushed.color.value = 0.0f;
    bwPushed.scale.value = 3.0f;
    bwPushed.amount.value = 45.0f;
    bwPushed.midtones.value = 90.0f;
    bwPushed.highlights.value = 35.0f;
    add(list, "B&W Pushed", "grain-bw-pushed", bwPushed);
    return list;
}

// As with bloom, Classic is the default and is `base` unchanged, so it follows the Halation
// defaults.
lists::HalationProfileList halationLooks() {
    lists::HalationProfileList list;
    list.default_id = "halation-classic";
    Halation base;
    base.enabled = true;

    Halation subtle = base; // a thin warm edge on the brightest lights only
    // The highest exposure threshold in this list, against 70 for Strong.
    subtle.exposure.threshold.value = 88.0f;
    subtle.power.value = 25.0f;
    subtle.global_diffusion.value = 8.0f;
    subtle.opacity.value = 45.0f;
    add(list, "Subtle", "halation-subtle", subtle);

    add(list, "Classic", "halation-classic", base);

    Halation strong = base; // motion picture stock without its anti-halation layer
    strong.exposure.threshold.value = 70.0f;
    strong.power.value = 70.0f;
    strong.local_diffusion.value = 25.0f;
    strong.global_diffusion.value = 30.0f;
    strong.opacity.value = 100.0f;
    add(list, "Strong", "halation-strong", strong);

    Halation tight = base; // a hard red rim hugging the highlight edges
    // Hue 42 gives the red rim here and 62 the orange of Warm Glow; the other looks keep the
    // default hue.
    tight.hue.value = 42.0f;
    tight.local_diffusion.value = 6.0f;
    // Global diffusion stays below the local value (4 against 6), the reverse of Strong (30
    // against 25), which fits a rim that hugs the edge.
    tight.global_diffusion.value = 4.0f;
    tight.power.value = 55.0f;
    add(list, "Tight Red Edge", "halation-tight-red", tight);

    Halation warm = base; // wide orange glow, softened
    warm.hue.value = 62.0f;
    warm.smoothness.value = 60.0f;
    warm.global_diffusion.value = 45.0f;
    warm.blue_compensation.value = 30.0f;
    add(list, "Warm Glow", "halation-warm-glow", warm);
    return list;
}

// The numbers after the braces are opacity, chromaticity and total amount. Total amount is signed:
// -30 for Clean Print, 0 for the default Release Print and 45 for Archive Footage.
lists::FilmDamageProfileList damageLooks() {
    lists::FilmDamageProfileList list;
    list.default_id = "damage-release-print";
    add(list, "Clean Print", "damage-clean-print", damage({2.0f, 0.0f, 1.0f}, 70.0f, 60.0f, -30.0f));
    add(list, "Release Print", "damage-release-print", damage({6.0f, 2.0f, 3.0f}, 100.0f, 100.0f, 0.0f));
    add(list, "Worn Reel", "damage-worn-reel", damage({14.0f, 8.0f, 6.0f}, 100.0f, 100.0f, 25.0f));
    add(list, "Archive Footage", "damage-archive", damage({24.0f, 14.0f, 10.0f}, 100.0f, 80.0f, 45.0f));
    return list;
}

// Scratches stay at 0 until Old Negative. Light Dust has no hairs either, so dust is its only
// enabled patch.
lists::FilmDamageProfileList photoDamageLooks() {
    lists::FilmDamageProfileList list;
    list.default_id = "damage-dusty-scan";
    add(list, "Light Dust", "damage-light-dust", damage({3.0f, 0.0f, 0.0f}, 80.0f, 50.0f, -20.0f));
    add(list, "Dusty Scan", "damage-dusty-scan", damage({8.0f, 0.0f, 2.0f}, 100.0f, 70.0f, 0.0f));
    add(list, "Old Negative", "damage-old-negative", damage({12.0f, 3.0f, 4.0f}, 100.0f, 90.0f, 20.0f));
    add(list, "Attic Find", "damage-attic-find", damage({20.0f, 6.0f, 8.0f}, 100.0f, 100.0f, 40.0f));
    return list;
}

// Files are written in the order below, and an exception from one skips the rest while those
// already written remain. For a folder "p" the first file is p/bloom/index_film.json.
void writeEffectIndexFiles(const std::string& profilesDir) {
    const std::filesystem::path root(profilesDir);
    writeList(bloomLooks(), root / "bloom" / "index_film.json");
    writeList(grainLooks(), root / "grain" / "index_film.json");
    writeList(halationLooks(), root / "halation" / "index_film.json");
    writeList(damageLooks(), root / "damage" / "index_dirt.json");
    // Shares the damage folder with the list above, so the two file names must stay different.
    writeList(photoDamageLooks(), root / "damage" / "index_photo_dirt.json");
}

} // namespace lumivant::tools
