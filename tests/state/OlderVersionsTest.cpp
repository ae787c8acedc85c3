// Documents written by older class versions: keys a version lacks are not read, and the members
// behind them keep the values of the object read into.
#include "JsonTestSupport.h"

#include <gtest/gtest.h>

#include "state/EditSettingsDocument.h"

namespace {

using namespace lumivant::states;
using lumivant::test::readDoc;
using lumivant::test::rewrite;
using lumivant::test::writeDoc;
using Json = nlohmann::ordered_json;

// Writes `written`, turns the document into version `version` without `dropped` keys, and reads
// it into `target`.
template <class T>
void loadAsVersion(const T& written, unsigned version, std::initializer_list<const char*> dropped,
                   T& target) {
    // Assigning to an existing key of an ordered_json keeps its position, so the version stays
    // where the writer put it. Erasing a key that is absent does nothing, so a misspelt name in
    // `dropped` goes unnoticed and its key stays in the document. A dropped key also proves the
    // gate: a reader that still asked for it would throw and fail the test.
    const std::string text = rewrite(writeDoc(written), [&](Json& object) {
        object["cereal_class_version"] = version;
        for (const char* key : dropped) object.erase(key);
    });
    // The caller prepares `target` before the call, because the values it holds now are the ones
    // that unread members must still hold afterwards.
    readDoc(text, target);
}

// The four sections of the target get values of their own first. A reader that reset them to
// constructor defaults would be caught for precision_half, for instance, which starts as true and
// is expected to stay false.
TEST(OlderVersions, InputVersion1HasNoWhiteBalancePrecisionSpaceSwitchOrDeveloper) {
    Input written;
    written.enabled = true;
    written.space.id = "aces_cct";
    Input target;
    target.wb.temperature.value = 12.0f;
    target.precision_half = false;
    target.space_active = false;
    target.developer.enabled = true;
    loadAsVersion(written, 1, {"wb", "precision_half", "space_active", "developer"}, target);
    EXPECT_TRUE(target.enabled);
    EXPECT_EQ(target.space.id, "aces_cct");
    EXPECT_EQ(target.wb.temperature.value, 12.0f);
    EXPECT_FALSE(target.precision_half);
    EXPECT_FALSE(target.space_active);
    EXPECT_TRUE(target.developer.enabled);
}

// Nothing is dropped here, so precision_half is in the text as false and the version number alone
// decides. Tint 33 arrives, which places the white balance gate at version 2.
TEST(OlderVersions, InputVersion2ReadsWhiteBalanceButNotPrecision) {
    Input written;
    written.wb.tint.value = 33.0f;
    written.precision_half = false;
    Input target;
    loadAsVersion(written, 2, {}, target);
    EXPECT_EQ(target.wb.tint.value, 33.0f);
    EXPECT_TRUE(target.precision_half); // present as false, not read
}

// The current writer puts out no "include" key, as the last check shows, so the lambda adds it by
// hand. Both documents are the same except for their version number.
TEST(OlderVersions, DeveloperReadsIncludeOnlyUpToVersion1) {
    const auto withInclude = [](unsigned version) {
        return rewrite(writeDoc(Developer{}), [&](Json& object) {
            object["cereal_class_version"] = version;
            object["include"] = false;
        });
    };
    // `include` starts as true in a new object, so the false seen here can only have come from the
    // document. With version 2 the same key is passed over and true remains.
    Developer v1;
    readDoc(withInclude(1), v1);
    EXPECT_FALSE(v1.include);
    Developer v2;
    readDoc(withInclude(2), v2);
    EXPECT_TRUE(v2.include);
    EXPECT_EQ(writeDoc(Developer{}).find("\"include\""), std::string::npos);
}

// A new profile has compensate_paper false, so the true set on the target shows that the load
// neither read the member nor reset it.
TEST(OlderVersions, FilmProfileVersion1KeepsCompensatePaper) {
    FilmProfile written;
    written.iso_index = 2.0f;
    FilmProfile target;
    target.compensate_paper = true;
    loadAsVersion(written, 1, {"compensate_paper"}, target);
    EXPECT_EQ(target.iso_index, 2.0f);
    EXPECT_TRUE(target.compensate_paper);
}

// Three gates are checked with one written object and no dropped keys: the Cineon switch is read
// at version 2, the print medium from version 3, and toning only in a version after 3. The values
// in the text differ from the defaults, so a gate that opens too early shows up.
TEST(OlderVersions, PrintVersionsGateCineonMediaAndToning) {
    Print written;
    written.cineon_print_space = true;
    written.print_media.iso_index = 3.0f;
    written.toning.enabled = true;

    Print v2;
    loadAsVersion(written, 2, {}, v2);
    EXPECT_TRUE(v2.cineon_print_space);
    EXPECT_EQ(v2.print_media.iso_index, 0.0f);
    EXPECT_FALSE(v2.toning.enabled);

    Print v3;
    loadAsVersion(written, 3, {}, v3);
    EXPECT_EQ(v3.print_media.iso_index, 3.0f);
    EXPECT_FALSE(v3.print_media.compression_enabled);
    EXPECT_FALSE(v3.toning.enabled);
}

// Loading a grain object differs from the other types here: members that are not read take the
// constructor's values, not the target's. `include` shows it too, being false in both the written
// and the target object yet true after the load.
TEST(OlderVersions, GrainStartsFromTheConstructorAndKeepsOnlyRangedValues) {
    Grain written;
    written.scale = {10.0f, 5.0f, 20.0f, 7.0f, 8.0f};
    written.resolution_factor = {40.0f, 50.0f, 60.0f, 1.0f, 2.0f};
    written.resolution_type = 2;
    written.type = 3;
    written.amount = {30.0f, 10.0f, 90.0f};
    written.include = false;

    // These values match neither the constructor's nor the written ones, so each result tells its
    // source. For `type`, 9 would be left over from the target, 3 would come from the document and
    // 0 comes from the constructor.
    Grain dirty; // previous contents must not survive a load
    dirty.resolution_factor.value = 11.0f;
    dirty.resolution_type = 7;
    dirty.type = 9;
    dirty.include = false;

    // Of the five numbers written for the scale only the first, 10, is taken; 5, 20, 7 and 8 give
    // way to the constructor's 1, 48, 1 and 2.5.
    Grain v1 = dirty;
    loadAsVersion(written, 1, {"resolution_factor", "resolution_type", "type"}, v1);
    EXPECT_EQ(v1.scale, (RangedValue{10.0f, 1.0f, 48.0f, 1.0f, 2.5f}));
    EXPECT_EQ(v1.amount, (BoundedValue{30.0f, 10.0f, 90.0f})); // bounded values take all three
    EXPECT_EQ(v1.resolution_factor, Grain{}.resolution_factor);
    EXPECT_EQ(v1.resolution_type, 0);
    EXPECT_EQ(v1.type, 0);
    EXPECT_TRUE(v1.include);

    // The resolution keys are read from version 2 on: the factor takes 40 from the text and its
    // other four numbers from the constructor, and the resolution type becomes 2.
    Grain v2 = dirty;
    loadAsVersion(written, 2, {}, v2);
    EXPECT_EQ(v2.resolution_factor, (RangedValue{40.0f, 100.0f, 0.0f, 0.1f, 16.0f}));
    EXPECT_EQ(v2.resolution_type, 2);
    EXPECT_EQ(v2.type, 0); // present, not read before version 3

    // An unchanged document goes through the same path at the current version. The type is now
    // read as 3, while the minimum is still the constructor's 1 and not the written 5.
    Grain current;
    readDoc(writeDoc(written), current);
    EXPECT_EQ(current.type, 3);
    EXPECT_EQ(current.scale.min, 1.0f);

    // Starting from the constructor does not make keys optional: one that the document's version
    // should have must be present, or the read throws.
    Grain noScale;
    const auto without = rewrite(writeDoc(written), [](Json& o) { o.erase("scale"); });
    EXPECT_THROW(readDoc(without, noScale), std::exception);
}

TEST(OlderVersions, HalationVersion1KeepsSmoothness) {
    Halation written;
    written.hue.value = 20.0f;
    Halation target;
    target.smoothness.value = 42.0f;
    loadAsVersion(written, 1, {"smoothness"}, target);
    EXPECT_EQ(target.hue.value, 20.0f);
    EXPECT_EQ(target.smoothness.value, 42.0f);
}

// Version 1 treats its three absent keys in two ways. amount_jitter and freeze keep what the
// target held, but period_jitter is set to false even though the target had it on, so the loader
// must assign it explicitly.
TEST(OlderVersions, FilmDamageVersion1ReadsNoJitterKeysAndClearsPeriodJitter) {
    FilmDamage written;
    written.period = 5;
    FilmDamage target;
    target.amount_jitter = false;
    target.freeze = true;
    target.period_jitter = true;
    loadAsVersion(written, 1, {"period_jitter", "amount_jitter", "freeze"}, target);
    EXPECT_EQ(target.period, 5);
    EXPECT_FALSE(target.period_jitter);
    EXPECT_FALSE(target.amount_jitter);
    EXPECT_TRUE(target.freeze);
}

// Only the gate id and the perforation mode come from the document. The other four are set on the
// target to values that the test can recognise after the load.
TEST(OlderVersions, OverscanVersion1KeepsZoomOffsetsAndOrientation) {
    Overscan written;
    written.id = "film_gates_super_8mm";
    written.perforation_mode = perforation_mode::off;
    Overscan target;
    target.lens_zoom.value = 10.0f;
    target.offset_x.value = -5.0f;
    target.offset_y.value = 6.0f;
    target.film_orientation = film_orientation::horizontal;
    loadAsVersion(written, 1, {"lens_zoom", "offset_x", "offset_y", "film_orientation"}, target);
    EXPECT_EQ(target.id, "film_gates_super_8mm");
    EXPECT_EQ(target.perforation_mode, perforation_mode::off);
    EXPECT_EQ(target.lens_zoom.value, 10.0f);
    EXPECT_EQ(target.offset_x.value, -5.0f);
    EXPECT_EQ(target.offset_y.value, 6.0f);
    EXPECT_EQ(target.film_orientation, film_orientation::horizontal);
}

// The version is changed on the outer object alone. The nested false_colors object keeps its own
// version and is read in full, which is why its version 1 is tested separately below as a document
// of its own.
TEST(OlderVersions, OutputAndFalseColorsVersion1ReadTheirFirstKeysOnly) {
    Output written;
    written.opacity.value = 70.0f;
    written.false_colors.enabled = true;
    Output target;
    target.space_active = false;
    target.clipping_colors.enabled = true;
    loadAsVersion(written, 1, {"space_active", "clipping_colors"}, target);
    EXPECT_EQ(target.opacity.value, 70.0f);
    EXPECT_TRUE(target.false_colors.enabled);
    EXPECT_FALSE(target.space_active);
    EXPECT_TRUE(target.clipping_colors.enabled);

    FalseColors colors;
    colors.scale_enabled = false;
    loadAsVersion(FalseColors{}, 1, {"scale_enabled"}, colors);
    EXPECT_FALSE(colors.scale_enabled);
}

// The dotted names are literal member names of one flat object, not paths into a nested one, so
// erase() finds them as they are spelt. The target is left as constructed, so the four expected
// values, two true and two false, are its defaults.
TEST(OlderVersions, ExportVersion2KeepsTheLaterSwitches) {
    Export written;
    written.enabled.grain = true;
    written.options.resolution = 4;
    Export target;
    loadAsVersion(written, 2,
                  {"enabled.film_damage", "enabled.film_compression", "enabled.developer",
                   "enabled.overscan"},
                  target);
    EXPECT_TRUE(target.enabled.grain);
    EXPECT_EQ(target.options.resolution, 4);
    EXPECT_FALSE(target.enabled.film_damage);
    EXPECT_TRUE(target.enabled.film_compression);
    EXPECT_TRUE(target.enabled.developer);
    EXPECT_FALSE(target.enabled.overscan);
}

// A whole edit document whose State is of an older version; the section keys stay present
// with non-default values, so only the version gate keeps them out.
EditSettings readWithStateVersion(unsigned version) {
    EditSettings written;
    written.state.film_compression.enabled = true;
    written.state.film_damage.enabled = true;
    written.state.overscan.enabled = true;
    written.state.overscan.id = "film_gates_super_16mm";
    written.state.grain_options.amount.value = 60.0f;
    // Only the version of the "state" object changes. The settings object around it and the
    // sections inside it keep the versions they were written with, so a section that passes the
    // gate is read in its current form.
    const std::string text = rewrite(
        writeEditSettingsDocument(written),
        [&](Json& settings) { settings["state"]["cereal_class_version"] = version; },
        editSettingsDocumentKey);
    // The object read into is new, so a section that the gate keeps out shows its constructor
    // values to the caller.
    EditSettings read;
    readEditSettingsDocument(text, read);
    return read;
}

// The grain amount of 60 proves that the state was read at all; without it the three false results
// would also fit a load that did nothing.
TEST(OlderVersions, StateVersion1KeepsCompressionDamageAndOverscanOfTheTarget) {
    const EditSettings read = readWithStateVersion(1);
    EXPECT_EQ(read.state.grain_options.amount.value, 60.0f);
    EXPECT_FALSE(read.state.film_compression.enabled);
    EXPECT_FALSE(read.state.film_damage.enabled);
    EXPECT_FALSE(read.state.overscan.enabled);
}

// The overscan gate opens after version 6. The id is checked as well as the switch, since the text
// holds another gate id that must not reach the target.
TEST(OlderVersions, StateVersion6ReadsFilmDamageButNotOverscan) {
    const EditSettings read = readWithStateVersion(6);
    EXPECT_TRUE(read.state.film_compression.enabled);
    EXPECT_TRUE(read.state.film_damage.enabled);
    EXPECT_FALSE(read.state.overscan.enabled);
    EXPECT_EQ(read.state.overscan.id, defaultGateId);
}

} // namespace

namespace {

// The print medium is the second film-profile object of a document: it is read with the version
// of the "film" object, whatever version it carries itself.
TEST(OlderVersions, LaterObjectsOfATypeAreReadWithTheFirstObjectsVersion) {
    EditSettings written;
    written.state.print_options.print_media.compensate_paper = true;
    const std::string text = rewrite(
        writeEditSettingsDocument(written),
        [](Json& settings) {
            // Version 1 has no compensate_paper, so the key goes along with the version change,
            // and the film object looks as that version would have written it.
            Json& film = settings["state"]["film"];
            film["cereal_class_version"] = 1;
            film.erase("compensate_paper");
            Json& media = settings["state"]["print_options"]["print_media"];
            // A new object is built because ordered_json appends new keys at the end, and the
            // version has to come first, where the archive writes it.
            Json versioned = {{"cereal_class_version", 3}};
            for (auto& [key, value] : media.items()) versioned[key] = value;
            media = versioned;
        },
        editSettingsDocumentKey);
    // The medium holds compensate_paper as true and claims version 3, but the film object came
    // first with version 1. That version applies to both, the key is not read, and false remains
    // from the constructor.
    EditSettings read;
    readEditSettingsDocument(text, read);
    EXPECT_FALSE(read.state.print_options.print_media.compensate_paper);
}

} // namespace
