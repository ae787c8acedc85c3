// The gate catalogue, the gate repository and the gate fitting geometry.
#include "gpu/Hash.h"
#include "gpu/TextureDesc.h"
#include "overscan/GateCatalogue.h"
#include "overscan/GateFitting.h"
#include "overscan/GateRepository.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <stdexcept>

namespace lumivant {
namespace {

// Indexing goes through at(), so an index past the last bundle throws instead of reading beyond
// the table. The result is a reference into the catalogue, which lets the tests compare addresses
// as well as values.
const OverscanBundleDefinition& bundle(std::size_t index) {
    return gate_catalogue().at(index);
}

TEST(GateCatalogue, SevenBundlesInOrderWithTheirCaptionsFlagsAndExposure) {
    struct Row {
        const char* id;
        const char* name;
        float aspect;
        bool left, right;
        float exposure;
        const char* perforation;
        const char* perforation_name;
    };
    // Row i is checked against bundle(i), so the rows must stay in catalogue order. The repository
    // tests rely on the same order for their keys.
    const Row rows[] = {
        {"film_gates_super_8mm_133", "Super 8mm 1.33:1", 1.33f, true, false, 0, "film_perforations_super_8mm_133",
         "Film Perforations Super 8mm"},
        {"film_gates_standard_16mm_137", "Standard 16mm 1.37:1", 1.37f, true, true, 0,
         "film_perforations_standard_16mm_137", "Film Perforation Standard 16mm"},
        {"film_gates_super_16mm_166", "Super 16mm 1.66:1", 1.66f, true, false, 0, "film_perforations_standard_16mm_166",
         "Film Perforation Ultra 16mm"},
        {"film_gates_ultra_16mm_185", "Ultra 16mm 1.85:1", 1.85f, false, true, 0, "film_perforations_ultra_16mm_185",
         "Film Perforation Ultra 16mm"},
        {"film_gates_academy_super_35mm_137", "Super 35mm 1.37:1", 1.37f, true, true, 1,
         "film_perforations_academy_super_35mm_137", "Film Perforations Academy Super 35mm"},
        {"film_gates_widescreen_35mm_185", "Widescreen 35mm 1.85:1", 1.85f, true, true, 1,
         "film_perforations_widescreen_35mm_185", "Film Perforations Widescreen 35mm"},
        {"film_gates_ultra_panavision_65mm_276", "Ultra Panavision 65mm 2.76:1", 2.76f, true, true, 1,
         "film_perforations_ultra_panavision_65mm_276", "Film Perforations Ultra Panavision 65mm"},
    };
    // ASSERT and not EXPECT: with a shorter catalogue the loop below would index past its end, and
    // a longer one would hold bundles that no row checks.
    ASSERT_EQ(gate_catalogue().size(), 7u);
    for (std::size_t i = 0; i < 7; ++i) {
        SCOPED_TRACE(rows[i].id);
        const auto& b = bundle(i);
        EXPECT_EQ(b.id, rows[i].id);
        EXPECT_EQ(b.name, rows[i].name);
        // An exact comparison, so the catalogue has to hold the very float that the literal in the
        // row gives; a ratio computed from the window would miss it.
        EXPECT_EQ(b.aspect_ratio, rows[i].aspect);
        // Vectors compare element by element, so the order 0, 1 counts too. The tag filter test
        // further down depends on these two tags being on each bundle.
        EXPECT_EQ(b.tags, (std::vector<std::int32_t>{0, 1}));
        EXPECT_EQ(b.perforation_exposure, rows[i].exposure);
        // One row serves both layers: negative and positive share sides, id and name. What sets
        // them apart is the image set, which the next test checks.
        for (const auto* layer : {&b.negative_perforation, &b.positive_perforation}) {
            EXPECT_EQ(layer->left, rows[i].left);
            EXPECT_EQ(layer->right, rows[i].right);
            EXPECT_EQ(layer->patch.id, rows[i].perforation);
            EXPECT_EQ(layer->patch.name, rows[i].perforation_name);
            EXPECT_TRUE(layer->patch.enabled);
        }
    }
}

TEST(GateCatalogue, EveryBundleHasTheFourShapesAndItsOwnImageSets) {
    const char* ids[] = {"film_gate_neat_normal", "film_gate_neat_sharp", "film_gate_neat_rounded", "film_gate_empty"};
    const char* names[] = {"Neat Normal", "Neat Sharp", "Neat Rounded", "OFF"};
    // Collects the image set numbers of all bundles, so that a number used twice shows up as a set
    // smaller than 42.
    std::set<std::size_t> sets;
    for (std::size_t b = 0; b < 7; ++b) {
        const auto& bundle_b = bundle(b);
        // Must stop the test on failure, because shapes[s] below is indexed without a bounds check
        // of its own.
        ASSERT_EQ(bundle_b.shapes.size(), 4u);
        for (std::size_t s = 0; s < 4; ++s) {
            const auto& shape = bundle_b.shapes[s];
            EXPECT_EQ(shape.patch.id, ids[s]);
            EXPECT_EQ(shape.patch.name, names[s]);
            EXPECT_TRUE(shape.left && shape.right);
            EXPECT_EQ(shape.patch.reference_width, 3840u); // the defocus reference of the gate cache
            // Each bundle owns six consecutive numbers: four shapes, then the negative strip, then
            // the positive one. Bundle 2 has shapes 12 to 15, negative 16 and positive 17.
            EXPECT_EQ(shape.image_set, 6 * b + s);
            sets.insert(shape.image_set);
        }
        EXPECT_EQ(bundle_b.negative_perforation.image_set, 6 * b + 4);
        EXPECT_EQ(bundle_b.positive_perforation.image_set, 6 * b + 5);
        sets.insert(bundle_b.negative_perforation.image_set);
        sets.insert(bundle_b.positive_perforation.image_set);
    }
    // Seven bundles times six sets. With 42 distinct unsigned numbers and a largest of 41, the
    // numbering has to be exactly 0 to 41 without gaps.
    EXPECT_EQ(sets.size(), 42u);
    EXPECT_EQ(*sets.rbegin(), 41u);
}

TEST(GateCatalogue, GeometryOfTheFormats) {
    // Standard 16mm and Super 35mm share their geometry but not their exposure or strips.
    const auto& s16 = bundle(1).geometry;
    const auto& s35 = bundle(4).geometry;
    // Walks the size and the four corners through member pointers, so one loop body compares both
    // coordinates of all five.
    for (auto member : {&GateGeometry::size, &GateGeometry::top_left, &GateGeometry::bottom_left,
                        &GateGeometry::bottom_right, &GateGeometry::top_right}) {
        EXPECT_EQ(float((s16.*member).x), float((s35.*member).x));
        EXPECT_EQ(float((s16.*member).y), float((s35.*member).y));
    }
    EXPECT_NE(bundle(1).perforation_exposure, bundle(4).perforation_exposure);
    // Sizes of the whole frame in catalogue order, not of the window cut into it: Super 8 has a
    // 4096 x 2254 frame around a 2860 x 2154 window.
    const std::pair<float, float> sizes[] = {{4096, 2254}, {4096, 2254}, {4420, 2254}, {4096, 2254},
                                             {4096, 2254}, {4096, 1654}, {8400, 2808}};
    for (std::size_t b = 0; b < 7; ++b) {
        EXPECT_EQ(float(bundle(b).geometry.size.x), sizes[b].first);
        EXPECT_EQ(float(bundle(b).geometry.size.y), sizes[b].second);
    }
    const auto& u16 = bundle(3).geometry;
    // These corners give a window of 3360 x 1850 that is slightly off centre: 380 pixels are left
    // over on the left but 4096 - 3740 = 356 on the right.
    EXPECT_EQ(float(u16.top_left.x), 380.f);
    EXPECT_EQ(float(u16.top_left.y), 200.f);
    EXPECT_EQ(float(u16.bottom_right.x), 3740.f);
    EXPECT_EQ(float(u16.bottom_right.y), 2050.f);
    EXPECT_EQ(polaroid_perforation().id, "film_perforations_polaroid_base");
    EXPECT_EQ(polaroid_perforation().name, "Polaroid Base");
    EXPECT_EQ(float(square_gate_geometry().top_left.y), 880.f);
}

TEST(GateCatalogue, CopiesPointAtTheSameImageSets) {
    // Taken by value on purpose. Equal addresses below mean that a copied layer still refers to
    // the original's image set and does not carry a duplicate.
    const OverscanBundleDefinition copy = bundle(6);
    EXPECT_EQ(&copy.shapes[0].images(), &bundle(6).shapes[0].images());
    EXPECT_EQ(&copy.positive_perforation.images(), &bundle(6).positive_perforation.images());
    EXPECT_NE(&bundle(4).shapes[0].images(), &bundle(1).shapes[0].images()); // shared bytes, own sets
}

TEST(GateRepository, KeysInCatalogueOrderAndTheDefaultGate) {
    auto& repository = gate_repository();
    // An empty tag list means no restriction, so all keys come back.
    const auto keys = repository->filter({});
    ASSERT_EQ(keys.size(), 7u);
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(keys[i], fnv1a_hash(bundle(i).id));
        // A miss converts to false, so this has to hold before the next line dereferences the
        // result.
        ASSERT_TRUE(repository->find(keys[i]));
        EXPECT_EQ(repository->find(keys[i])->name, bundle(i).name);
    }
    EXPECT_EQ(impl::gate_repo_impl::default_gate_key(), 0xd9a3f37f44b90a02ULL);
    // Ties the literal key to position 4. Changing the id of that bundle changes its hash, and the
    // default gate would then no longer be found.
    EXPECT_EQ(keys[4], impl::gate_repo_impl::default_gate_key());
    // FNV-1a mixes in one byte at a time, so an empty string returns the 64-bit starting value
    // unchanged.
    EXPECT_EQ(fnv1a_hash(std::string()), 14695981039346656037ULL);
    EXPECT_EQ(repository->find(impl::gate_repo_impl::default_gate_key())->id, "film_gates_academy_super_35mm_137");
}

TEST(GateRepository, TagFilterMissesAndRebuilds) {
    auto& repository = gate_repository();
    EXPECT_EQ(repository->filter({0}), repository->filter({}));
    // Each bundle carries both tags. Collecting matches tag by tag without removing duplicates
    // would return 14 keys here.
    EXPECT_EQ(repository->filter({1, 0}).size(), 7u); // each bundle once
    EXPECT_TRUE(repository->filter({2}).empty());

    EXPECT_FALSE(repository->find(fnv1a_hash("film_gates_imax_70mm")));
    EXPECT_FALSE(repository->find(0));
    // Asked again after two misses: a lookup that inserted an empty entry for an unknown key would
    // raise the count to 9.
    EXPECT_EQ(repository->filter({}).size(), 7u);

    const auto before = repository->find(impl::gate_repo_impl::default_gate_key());
    EXPECT_EQ(repository->build(), 7u);
    // The bundles are already present, so a repeated 7 shows that build() reports the size of the
    // catalogue and not the number of newly added entries.
    EXPECT_EQ(repository->build(), 7u);
    EXPECT_EQ(repository->filter({}).size(), 7u);
    // A rebuild leaves the map alone: bundles handed out stay the ones render threads read.
    EXPECT_EQ(repository->find(impl::gate_repo_impl::default_gate_key()), before);
    EXPECT_EQ(before->name, "Super 35mm 1.37:1");

    auto fresh = impl::gate_repo_impl::instance();
    // Compares the lists as vectors, so the instance must give the same keys in the same order,
    // not merely the same number.
    EXPECT_EQ(fresh->filter({}), repository->filter({}));
}

TEST(GateRepository, FindShapeMatchesExactIdsOnly) {
    for (const auto& b : gate_catalogue()) {
        EXPECT_EQ(b.find_shape("film_gate_empty").patch.name, "OFF");
        // Comparing addresses shows that find_shape returns a reference into the bundle's own
        // shapes. Such a reference is valid only as long as that bundle and its vector stay
        // unchanged.
        EXPECT_EQ(&b.find_shape("film_gate_neat_sharp"), &b.shapes[1]);
    }
    try {
        (void)bundle(0).find_shape("Film_Gate_Empty");
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        // The whole text is compared, including the colon and the space at its end. The id appears
        // in it as the caller spelled it.
        EXPECT_STREQ(e.what(), "Lumivant error: Gate Film_Gate_Empty not found: ");
    }
}

// ---- Fitting geometry, all in 32-bit float.

TextureDesc desc(std::uint64_t width, std::uint64_t height) {
    TextureDesc d;
    d.width = width;
    d.height = height;
    d.label = "source";
    return d;
}

// Stands in for the slider states that the fitting functions take. Both sliders start where they
// have no effect: scale at its minimum 0 and lens zoom at its maximum 100 each give a factor of 1.
struct Sliders {
    states::RangedValue scale{0.0f, 0.0f, 100.0f, 1.0f, 2.0f};
    states::RangedValue lens_zoom{100.0f, 0.0f, 100.0f, 1.0f, 0.5f};
};

TEST(GateFitting, SuperEightWindowCentreAndCentringFactor) {
    const auto& super8 = bundle(0);
    const auto window = super8.geometry.window_size();
    EXPECT_EQ(float(window.x), 2860.f);
    EXPECT_EQ(float(window.y), 2154.f);
    const auto centre = super8.geometry.center();
    // The centre is a fraction of the frame, not a pixel position. The window's middle lies at x =
    // 2210, which is 162 pixels right of the frame's middle at 2048; vertically the two coincide.
    EXPECT_EQ(float(centre.x), 2210.f / 4096.f);
    EXPECT_FLOAT_EQ(float(centre.x), 0.53955078f);
    EXPECT_EQ(float(centre.y), 0.5f);
    // With target = source = the window, d = a = b = 1 and the fit scale is the centring factor.
    EXPECT_FLOAT_EQ(gate_fit_scale(super8, desc(2860, 2154), desc(2860, 2154)), 1.1988738f);
}

TEST(GateFitting, CentringFactorOfEveryFormat) {
    // In catalogue order. Entries 1 and 4 are equal because Standard 16mm and Super 35mm have the
    // same geometry.
    const float k[] = {1.1988738f, 1.0413399f, 1.2179710f, 1.0541266f, 1.0413399f, 1.046875f, 1.0377424f};
    for (std::size_t b = 0; b < 7; ++b) {
        const auto window = bundle(b).geometry.window_size();
        // The cast drops fractions, so target and source equal the window only if it measures
        // whole pixels. Then both cover ratios are 1 and the centring factor is all that remains.
        const auto size = desc(static_cast<std::uint64_t>(float(window.x)), static_cast<std::uint64_t>(float(window.y)));
        EXPECT_FLOAT_EQ(gate_fit_scale(bundle(b), size, size), k[b]) << bundle(b).id;
    }
}

TEST(GateFitting, FitScaleTakesTheLargerCover) {
    // Super 8 (window 2860 x 2154, centring factor 1.1988738): d = T.width / S.width,
    // a = T.height / (2154 d), b = T.width / (2860 d); the larger of a and b.
    struct Case {
        std::uint64_t tw, th, sw, sh;
        float expected;
    };
    // Each case lets a different side win. Taking the smaller ratio would leave part of the target
    // outside the window; the expected results are about 2.515 and 6.679.
    const Case cases[] = {
        // A wide target: d = 0.5, b = 3000 / 1430 = 2.0979 beats a = 1500 / 1077 = 1.3928.
        {3000, 1500, 6000, 4000, 3000.f / (0.5f * 2860.f) * 1.1988738f},
        // A tall target: d = 0.25, a = 3000 / 538.5 = 5.5710 beats b = 1500 / 715 = 2.0979.
        {1500, 3000, 6000, 4000, 3000.f / (2154.f * 0.25f) * 1.1988738f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(gate_fit_scale(bundle(0), desc(c.tw, c.th), desc(c.sw, c.sh)), c.expected)
            << c.tw << "x" << c.th;
}

TEST(GateFitting, ScaleAndLensZoomSliders) {
    const auto& s35 = bundle(4);
    const auto target = desc(4000, 3000), source = desc(4000, 3000);
    const float fit = gate_fit_scale(s35, target, source);
    Sliders sliders;
    sliders.scale.value = 0.0f;
    // The minimum must give exactly 1, whereas the maximum below is allowed a few units of float
    // rounding.
    EXPECT_EQ(gate_scale(s35, sliders, target, source), 1.0f);
    sliders.scale.value = 100.0f;
    EXPECT_FLOAT_EQ(gate_scale(s35, sliders, target, source), fit);

    EXPECT_EQ(gate_lens_zoom(s35, sliders, target, source), 1.0f); // slider at its maximum
    sliders.lens_zoom.value = 0.0f;
    // The smaller of the fit and its reciprocal is at most 1, whether the fit lies above or below
    // 1.
    EXPECT_FLOAT_EQ(gate_lens_zoom(s35, sliders, target, source), std::min(fit, 1.0f / fit));

    // f = 2 and f = 0.5 both give 0.5 at the slider's minimum: a centred square window.
    OverscanBundleDefinition centred = s35;
    // Works on a copy, so the catalogue keeps its own geometry. The window is 500 x 500 in the
    // middle of the frame, hence centring factor 1, d = 1 and a = b = 1000 / 500 = 2.
    centred.geometry = GateGeometry{{1000, 1000}, {250, 250}, {250, 750}, {750, 750}, {750, 250}};
    EXPECT_FLOAT_EQ(gate_lens_zoom(centred, sliders.lens_zoom, GateSize{1000, 1000}, GateSize{1000, 1000}), 0.5f);
    EXPECT_FLOAT_EQ(gate_fit_scale(centred, GateSize{1000, 1000}, GateSize{1000, 1000}), 2.0f);
    // Now the window fills the whole frame, so a = b = 1000 / 2000 = 0.5. The lens zoom slider is
    // still at 0 from above.
    centred.geometry = GateGeometry{{2000, 2000}, {0, 0}, {0, 2000}, {2000, 2000}, {2000, 0}};
    EXPECT_FLOAT_EQ(gate_fit_scale(centred, GateSize{1000, 1000}, GateSize{1000, 1000}), 0.5f);
    EXPECT_FLOAT_EQ(gate_lens_zoom(centred, sliders.lens_zoom, GateSize{1000, 1000}, GateSize{1000, 1000}), 0.5f);
}

TEST(GateFitting, OutputSizesAreFlooredAndKeepTheSourceDescription) {
    const auto& s35 = bundle(4);
    Sliders sliders;
    const auto source = desc(4096, 2254);
    // With the last argument true the target's height decides and its width of 1000 plays no part:
    // 1080 / 2254 * 4096 is about 1962.6, floored to 1962.
    const auto height_fit = gate_output_size(s35, sliders, desc(1000, 1080), source, true);
    EXPECT_EQ(height_fit.height, 1080u);
    EXPECT_EQ(height_fit.width, static_cast<std::uint64_t>(std::floor(1080.f / 2254.f * 4096.f)));
    EXPECT_EQ(height_fit.label, "source");

    // Scale slider at its minimum: width T.width, height floor(T.width / S.width * S.height).
    const auto width_fit = gate_output_size(s35, sliders, desc(1920, 1080), desc(3000, 1687), false);
    EXPECT_EQ(width_fit.width, 1920u);
    EXPECT_EQ(width_fit.height, static_cast<std::uint64_t>(std::floor(1920.f / 3000.f * 1687.f)));
    EXPECT_EQ(width_fit.height, 1079u); // 1079.68 rounds down, never to nearest

    sliders.scale.value = 100.0f;
    const auto target = desc(1920, 1080);
    const float z = gate_scale(s35, sliders, target, source);
    const auto scaled = gate_output_size(s35, sliders, target, source, false);
    EXPECT_EQ(scaled.width, static_cast<std::uint64_t>(std::floor(z * 1920.f)));
    // The zoom is applied before flooring. The unscaled height is 1056.5625, and flooring it first
    // would lose the fraction that the zoom enlarges.
    EXPECT_EQ(scaled.height, static_cast<std::uint64_t>(std::floor(1920.f / 4096.f * 2254.f * z)));
}

} // namespace
} // namespace lumivant
