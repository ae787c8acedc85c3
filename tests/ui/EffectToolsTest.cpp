// The grain, halation and bloom tools over the real editing session on the OpenCL device, with index
// files of the test's own making beside the test program: a profile without a name, two profiles
// with one id, a profile that switches the effect off, two equal profiles, default profiles for
// grain and bloom and none for halation.
#include "profiles/ProfileRepositoryJson.h" // cereal's JSON archive first

#include "catalog/CatalogRepository.h"
#include "profiles/detail/XmpProfileFile.h"

#include "EffectToolsTestSupport.h"
#include "session/StartedSessionProcess.h"

#include <QCheckBox>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>

using namespace lumivant;
using namespace lumivant::test;

namespace {

// Only the switch and the amount are set, so a test can tell by the amount alone which grain
// profile was applied: 45 can only have come from Dup B.
states::Grain grain(float amount, bool enabled = true) {
    states::Grain g;
    g.enabled = enabled;
    g.amount.value = amount;
    return g;
}

// The impact is written to opacity, the field that the slider captioned "Impact" shows. The
// diffusion of 40 is the same in each halation built here, and the reset test checks that it goes
// back to the default.
states::Halation halation(float impact) {
    states::Halation h;
    h.enabled = true;
    h.opacity.value = impact;
    h.local_diffusion.value = 40;
    return h;
}

// The upper threshold of 65 is what the "Highlights" slider shows once Glow has been applied. Both
// bloom profiles share it, so they differ in impact alone.
states::Bloom bloom(float impact) {
    states::Bloom b;
    b.enabled = true;
    b.impact.value = impact;
    b.bloom.thresholds.upper_value = 65;
    return b;
}

// Every field a profile may carry differs from the defaults.
states::Grain fineGrain() {
    states::Grain g = grain(10);
    g.scale.value = 3;
    // Cluster size and rotation are copied when the profile is chosen but have no part in
    // recognising it later; the same holds for the scale above. The undo test changes all three
    // and still expects "Fine".
    g.cluster_size = 2.5f;
    g.rotation = 7;
    g.canvas_size = {4000, 2000};
    g.resolution_type = 1;
    g.type = 1;
    g.midtones.value = 30;
    return g;
}

// Serialises the list in memory and writes it below the test bundle, so "grain" with "film"
// becomes profiles/grain/index_film.json. Directories that already exist are accepted, so the
// program can be run again over its earlier files.
template <class List> void writeIndex(const List& list, const std::string& effect, const std::string& group) {
    std::ostringstream text;
    write_profile_list(list, text);
    const std::filesystem::path dir = std::filesystem::path(LUMIVANT_TEST_BUNDLE_DIR) / "Contents/Resources/profiles" / effect;
    std::filesystem::create_directories(dir);
    lumivant::detail::writeFileAtomically((dir / ("index_" + group + ".json")).string(), text.str());
}

// Runs once, before the first test, because the tools read their profiles when they are built and
// each test builds its own tools. Nothing removes the files afterwards.
struct EffectIndexFiles : ::testing::Environment {
    void SetUp() override {
        states::detail::GrainProfileList grains;
        // The reset applies the profile with this id, recognisable by its amount of 70.
        grains.default_id = "g-default";
        // The amounts serve as fingerprints. 33 belongs to the entry that must not be listed, 40
        // and 45 tell the two g-dup entries apart, and the twins share 80 so that only their order
        // can decide between them.
        grains.profiles = {{"Fine", "g-fine", fineGrain()}, {"", "g-noname", grain(33)},
                           {"Dup A", "g-dup", grain(40)},   {"Dup B", "g-dup", grain(45)},
                           {"Off", "g-off", grain(60, false)}, {"Default", "g-default", grain(70)},
                           {"Twin 1", "g-twin1", grain(80)}, {"Twin 2", "g-twin2", grain(80)}};
        writeIndex(grains, "grain", "film");

        // The default id belongs to a profile without a name only: no default profile.
        states::detail::HalationProfileList halations;
        halations.default_id = "h-hidden";
        // The long name is there to push at the fixed width of the combo. Two of the three entries
        // have names, so with "Custom" the combo holds three items.
        halations.profiles = {{"", "h-hidden", halation(10)},
                              {"A halation profile with a name far longer than its combo", "h-long", halation(30)},
                              {"Soft", "h-soft", halation(55)}};
        writeIndex(halations, "halation", "film");

        states::detail::BloomProfileList blooms;
        blooms.default_id = "b-default";
        // The two impacts lie far apart, so a reset from Glow shows clearly as a step from 20 to
        // 90.
        blooms.profiles = {{"Glow", "b-glow", bloom(20)}, {"Default", "b-default", bloom(90)}};
        writeIndex(blooms, "bloom", "film");
    }
};

// The variable exists only to make the registration run during static initialisation, before the
// tests start. GoogleTest takes ownership of the environment and sets environments up in the order
// of registration, so the index files are in place before the session process is started.
const auto* const indexFiles = ::testing::AddGlobalTestEnvironment(new EffectIndexFiles);
const auto* const startedProcess =
    ::testing::AddGlobalTestEnvironment(new StartedSessionProcess("lumivant-effect-tools-test"));

TEST_F(EffectTools, TheComboListsCustomAndEveryNamedProfileOnceBuilt) {
    EXPECT_EQ(grainTool().toolName(), "Film Grain Tool");
    EXPECT_EQ(grainTool().header()->titleLabel->text(), "Film Grain");
    // Eight profiles were written and one has no name, which leaves seven, in file order, behind
    // "Custom". Two profiles with the same id still get an item each.
    EXPECT_EQ(itemTexts(grainCombo()),
              (QStringList{"Custom", "Fine", "Dup A", "Dup B", "Off", "Default", "Twin 1", "Twin 2"}));
    // An item's value carries the profile id, and the text is only for display. This is why two
    // items with one id lead to the same profile.
    EXPECT_EQ(grainCombo().itemValue(0), "custom");
    EXPECT_EQ(grainCombo().itemValue(1), "g-fine");
    // Before any image: the defaults, every control visible, the body dimmed.
    expectValueControlsShown(true);
    EXPECT_EQ(grainCombo().currentIndex(), 0);
    EXPECT_FALSE(grainTool().header()->onOffSwitch->isChecked());
    EXPECT_EQ(itemTexts(*grainTool().filmTypeCombo()->comboBox()), (QStringList{"Negative", "Positive"}));
    EXPECT_EQ(itemTexts(*grainTool().modeCombo()->comboBox()), (QStringList{"Analogue", "Noise"}));
    // The values of the seven grain sliders for the default section. They are whole numbers, which
    // a float holds exactly, so they can be compared without a tolerance.
    const std::vector<float> defaults = {1, 20, 75, 50, 75, 50, 50};
    EXPECT_EQ(valuesOf(grainTool()), defaults);
    // The resolution runs upwards from the record's max to its min.
    Slider& resolution = *sliderOf(grainTool(), "Resolution")->slider();
    EXPECT_EQ(resolution.minimum(), 0.0f);
    EXPECT_EQ(resolution.maximum(), 100.0f);
    // The bars that are not filled from 0.
    const struct {
        // The tool is stored with the caption because a caption alone is ambiguous: grain and
        // bloom both have a "Highlights" slider.
        const Tool* tool;
        const char* caption;
        float zero;
    } zeros[] = {{column->grain, "Size", 1}, {column->grain, "Amount", 0}, {column->halation, "Hue", 50},
                 {column->halation, "Impact", 0}, {column->bloom, "Highlights", 0}};
    for (const auto& z : zeros) EXPECT_EQ(sliderOf(*z.tool, z.caption)->slider()->zeroValue(), z.zero) << z.caption;
    EXPECT_EQ(sliderOf(*column->bloom, "Highlights")->slider()->maximum(), 100.0f);
}

// Follows a choice from the combo through the stored section to the controls. The steps build on
// each other, each starting from the section the previous one stored.
TEST_F(EffectTools, AChosenProfileReplacesTheWholeSectionCommitsOnceAndHidesTheValues) {
    openPlain();
    expectValueControlsShown(true); // the defaults equal no profile
    choose("Fine");
    // One publication for the whole section, however many fields change. The check is an ASSERT
    // because reading back() of an empty list would be undefined.
    ASSERT_EQ(published.size(), 1u);
    EXPECT_TRUE(published.back().suppress_refresh);
    const states::Grain& g = stored().grain_options;
    // Fields that the match ignores are compared too, so a profile that was applied only in part
    // would fail here.
    const states::Grain want = fineGrain();
    EXPECT_EQ(g.amount.value, want.amount.value);
    EXPECT_EQ(g.scale.value, want.scale.value);
    EXPECT_EQ(g.cluster_size, want.cluster_size);
    EXPECT_EQ(g.rotation, want.rotation);
    EXPECT_EQ(g.canvas_size.width, want.canvas_size.width);
    EXPECT_EQ(g.canvas_size.height, want.canvas_size.height);
    EXPECT_EQ(g.resolution_type, 1);
    EXPECT_EQ(g.type, 1);
    EXPECT_TRUE(g.enabled);
    EXPECT_EQ(grainCombo().currentText(), "Fine");
    EXPECT_FALSE(grainTool().isCustom());
    expectValueControlsShown(false);

    // A profile that is off switches the effect off.
    choose("Off");
    // "Fine" had just switched the effect on, so the false can only come from the profile.
    EXPECT_FALSE(stored().grain_options.enabled);
    EXPECT_FALSE(grainTool().header()->onOffSwitch->isChecked());
    // The values of a profile that is off are stored all the same.
    EXPECT_EQ(stored().grain_options.amount.value, 60.0f);

    // Of two profiles with one id, either applies the later one.
    choose("Dup A");
    // "Dup A" was written with 40. Its item passes on the id g-dup, and the lookup ends at the
    // later entry with 45.
    EXPECT_EQ(stored().grain_options.amount.value, 45.0f);

    // "Custom" publishes nothing and shows the controls with the profile's values.
    published.clear();
    // The list of publications is not cleared again in this test, so the second emptiness check
    // covers this step and the unknown id together.
    choose("Custom");
    EXPECT_TRUE(published.empty());
    EXPECT_TRUE(grainTool().isCustom());
    expectValueControlsShown(true);
    // The slider holds the 45 of the applied profile although it was hidden until now, so the
    // controls are kept up to date while a profile is active.
    EXPECT_EQ(sliderOf(grainTool(), "Amount")->value(), 45.0f);

    // An id that no profile has changes nothing.
    grainCombo().addItem("Ghost", "g-ghost");
    choose("Ghost");
    EXPECT_TRUE(published.empty());
    EXPECT_EQ(stored().grain_options.amount.value, 45.0f);
}

// The combo has two modes. While a profile is active it is matched afresh against the stored
// section after every change checked here; once the user has chosen "Custom", only the sliders
// follow.
TEST_F(EffectTools, TheMatchFollowsUndoOnlyWhileCustomIsNotChosen) {
    // The switch and the fields the grain match leaves out never make "Custom".
    states::Grain fine = fineGrain();
    // These values are far from the profile's own: cluster size 9 against 2.5, rotation 0 against
    // 7, scale 20 against 3. The amount of 10 is left alone.
    fine.enabled = false;
    fine.cluster_size = 9;
    fine.rotation = 0;
    fine.scale.value = 20;
    // No profile is chosen here. Opening the image is enough for the tool to compare the stored
    // section with its profiles and select one.
    openWithEdit("fine.jpg", withGrain(fine));
    EXPECT_EQ(grainCombo().currentText(), "Fine");
    expectValueControlsShown(false);

    // Of two equal profiles the first.
    advance(Ms(2000));
    // After the choice the combo is set by comparing values and not by the item clicked. Both
    // twins have the amount 80, so the search stops at the first.
    choose("Twin 2");
    EXPECT_EQ(grainCombo().currentText(), "Twin 1");

    // The clock is moved on before the undo as it was before the choice, and the undo then returns
    // exactly to the section the image was opened with.
    advance(Ms(2000));
    history().undo();
    settle();
    EXPECT_EQ(grainCombo().currentText(), "Fine");
    EXPECT_EQ(sliderOf(grainTool(), "Amount")->value(), 10.0f);

    // Once "Custom", undo and redo keep it.
    choose("Custom");
    // The redo brings back the 80 that equals Twin 1. Without the custom flag the combo would
    // leave "Custom" here.
    history().redo();
    settle();
    EXPECT_EQ(grainCombo().currentText(), "Custom");
    // The flag holds only the combo still; the sliders take the redone values.
    EXPECT_EQ(sliderOf(grainTool(), "Amount")->value(), 80.0f);
    expectValueControlsShown(true);
    history().undo();
    settle();
    EXPECT_EQ(grainCombo().currentText(), "Custom");
}

// A stored type outside the combo's items must outlive edits to other fields and change only when
// the user picks a mode.
TEST_F(EffectTools, FilmTypeAndModeStoreTheirIndexAndAnUnknownModeSurvivesASliderMove) {
    states::Grain odd = grain(25);
    odd.type = 5;
    openWithEdit("odd.jpg", withGrain(odd));
    // The combo has the indices 0 and 1, so the stored 5 selects nothing and the index is -1.
    EXPECT_EQ(grainTool().modeCombo()->comboBox()->currentIndex(), -1);
    // The position is a fraction of the slider's range: 1.0 on a range that ends at 100 stores
    // 100.
    moveTo(*sliderOf(grainTool(), "Amount"), 1.0);
    EXPECT_EQ(stored().grain_options.amount.value, 100.0f);
    // Were the mode read back from the combo on each slider move, its -1 would replace the 5.
    EXPECT_EQ(stored().grain_options.type, 5);

    published.clear();
    // The film type is stored in resolution_type and the mode in type. Index 1 is "Positive" in
    // this combo and "Noise" in the other.
    activate(*grainTool().filmTypeCombo()->comboBox(), 1);
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(published.back().state.grain_options.resolution_type, 1);
    EXPECT_EQ(published.back().state.grain_options.type, 5);
    activate(*grainTool().modeCombo()->comboBox(), 1);
    EXPECT_EQ(published.size(), 2u);
    EXPECT_EQ(stored().grain_options.type, 1);
}

// Covers the reset twice, first while a profile is active and then while "Custom" is. The stored
// amount ends at 70 both times, but the combo differs.
TEST_F(EffectTools, TheResetAppliesTheDefaultProfileAndKeepsCustom) {
    openWithEdit("fine.jpg", withGrain(fineGrain()));
    grainTool().header()->resetButton->click();
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(published.back().state.grain_options.amount.value, 70.0f);
    // The custom flag is not set, so the new section is matched and the combo moves from "Fine" to
    // "Default".
    EXPECT_EQ(grainCombo().currentText(), "Default");
    expectValueControlsShown(false);

    // "Fine" in between takes the amount from 70 back to 10, so the second reset has something to
    // change. The last choice sets the custom flag again.
    choose("Custom");
    choose("Fine");
    choose("Custom");
    grainTool().header()->resetButton->click();
    EXPECT_EQ(stored().grain_options.amount.value, 70.0f);
    // The section now equals the default profile, yet the grain reset leaves the flag alone. The
    // bloom reset behaves differently and clears it.
    EXPECT_EQ(grainCombo().currentText(), "Custom");
    expectValueControlsShown(true);
    EXPECT_EQ(sliderOf(grainTool(), "Amount")->value(), 70.0f);
}

// The refresh stores the section unpublished; that store must not keep the image from
// refreshing the tools when it is made current again.
TEST_F(EffectTools, ADocumentMadeCurrentAgainShowsItsOwnValues) {
    const std::string a = writeTestJpeg(folder(), "a.jpg");
    const std::string b = writeTestJpeg(folder(), "b.jpg");
    // Starts from an empty session, so that a has index 0 and b index 1 in the switches below.
    session().clearDocuments();
    session().openImages({a, b}, "");
    settle();
    grainTool().header()->onOffSwitch->click();
    moveTo(*sliderOf(grainTool(), "Shadows"), 0.0);
    // An ASSERT, because the later comparison with 0 proves nothing unless the edit reached the
    // first image.
    ASSERT_EQ(stored().grain_options.shadows.value, 0.0f);
    session().switchDocument(1);
    settle();
    // The second image was never edited, so it shows the default of 50 and not the 0 left in the
    // slider by the first.
    EXPECT_EQ(sliderOf(grainTool(), "Shadows")->value(), 50.0f);
    session().switchDocument(0);
    settle();
    EXPECT_EQ(sliderOf(grainTool(), "Shadows")->value(), 0.0f);
    // Moving a different slider shows whose section the tool holds. If it still held the second
    // image's, this edit would write Shadows 50 over the stored 0.
    moveTo(*sliderOf(grainTool(), "Highlights"), 1.0);
    EXPECT_EQ(stored().grain_options.shadows.value, 0.0f);
    EXPECT_EQ(stored().grain_options.highlights.value, 100.0f);
}

// The mask view and the switch lie outside the match for halation and bloom, so neither loading
// them changed nor clicking them may turn a profile into "Custom".
TEST_F(EffectTools, TheMaskViewAndTheSwitchNeverMakeCustom) {
    states::Halation soft = halation(55);
    soft.mask_view.mode = true;
    soft.enabled = false;
    states::Bloom glow = bloom(20);
    glow.mask_view.mode = true;
    glow.enabled = false;
    // A resolution record whose max is 0 compares equal at any value.
    states::Grain fine = fineGrain();
    fine.resolution_factor.value = 3;
    // All three sections are loaded with one edit, so each tool has to find its own profile on the
    // same refresh.
    openWithEdit("masked.jpg", withState([&](State& s) {
                     s.halation_options = soft;
                     s.bloom_options = glow;
                     s.grain_options = fine;
                 }));
    EXPECT_EQ(grainCombo().currentText(), "Fine");
    EXPECT_EQ(column->halation->profileCombo()->currentText(), "Soft");
    EXPECT_EQ(column->bloom->profileCombo()->currentText(), "Glow");
    EXPECT_TRUE(column->halation->maskModeBox()->isChecked());
    EXPECT_TRUE(column->bloom->maskModeBox()->isChecked());

    // Both tools start switched off with the mask view on, so the two clicks turn each setting
    // over. The pair lets one loop body drive two tool types that share only their base class.
    for (auto [tool, box] : {std::pair<Tool*, QCheckBox*>{column->halation, column->halation->maskModeBox()},
                             {column->bloom, column->bloom->maskModeBox()}}) {
        SCOPED_TRACE(tool->toolName());
        published.clear();
        // Each click must publish exactly once. The count goes to 1 after the switch and to 2
        // after the box, and is cleared for the next tool.
        tool->header()->onOffSwitch->click();
        ASSERT_EQ(published.size(), 1u);
        box->click();
        ASSERT_EQ(published.size(), 2u);
        EXPECT_TRUE(published.back().suppress_refresh);
    }
    EXPECT_FALSE(stored().halation_options.mask_view.mode);
    EXPECT_FALSE(stored().bloom_options.mask_view.mode);
    EXPECT_TRUE(stored().halation_options.enabled);
    EXPECT_TRUE(stored().bloom_options.enabled);
    // An undo publishes both and the profiles stay selected.
    history().undo();
    settle();
    EXPECT_EQ(column->halation->profileCombo()->currentText(), "Soft");
    EXPECT_EQ(column->bloom->profileCombo()->currentText(), "Glow");
    expectValueControlsShown(*column->halation, false);
    expectValueControlsShown(*column->bloom, false);
}

// The default id of the halation index belongs to a profile that is not listed, so the reset finds
// no default profile and takes the fallback.
TEST_F(EffectTools, HalationKeepsItsComboWidthAndItsResetWithoutADefaultRestoresTheMaskView) {
    ComboBox& combo = *column->halation->profileCombo();
    EXPECT_EQ(combo.width(), 200);
    EXPECT_EQ(combo.count(), 3) << "the nameless profile is not listed";
    choose(combo, "A halation profile with a name far longer than its combo");
    // A changed size would take effect only when the pending layout events are handled, so the
    // width is read after they have run.
    QApplication::processEvents();
    EXPECT_EQ(combo.width(), 200);

    // The impact of 33 equals none of the profiles' 10, 30 and 55, which makes the section
    // "Custom" when it is opened.
    states::Halation mine = halation(33);
    mine.mask_view.mode = true;
    mine.exposure.low.value = 20;
    mine.hue.value = 10;
    openWithEdit("mine.jpg", withState([&](State& s) { s.halation_options = mine; }));
    expectValueControlsShown(*column->halation, true);
    column->halation->header()->resetButton->click();
    ASSERT_EQ(published.size(), 1u);
    const states::Halation& h = published.back().state.halation_options;
    const states::Halation defaults = State::defaults().halation_options;
    // The fallback restores the sliders and the mask view but leaves the switch. It was on before
    // the reset and stays on.
    EXPECT_TRUE(h.enabled);
    EXPECT_FALSE(h.mask_view.mode);
    EXPECT_EQ(h.opacity.value, defaults.opacity.value);
    EXPECT_EQ(h.exposure.low.value, defaults.exposure.low.value);
    EXPECT_EQ(h.hue.value, defaults.hue.value);
    EXPECT_EQ(h.local_diffusion.value, defaults.local_diffusion.value);
    EXPECT_FALSE(column->halation->maskModeBox()->isChecked());
    EXPECT_TRUE(column->halation->header()->onOffSwitch->isChecked());
    EXPECT_EQ(sliderOf(*column->halation, "Impact")->value(), defaults.opacity.value);
}

// Builds three sections in turn, one that matches no profile, then Glow, then Default, and walks
// back through them with undo.
TEST_F(EffectTools, BloomResetAppliesItsDefaultProfileAlsoFromCustom) {
    openPlain();
    BloomTool& tool = *column->bloom;
    expectValueControlsShown(tool, true);
    tool.header()->onOffSwitch->click();
    // The clock moves on before each edit that is to be undone separately; the two undos at the
    // end then take back one edit each.
    advance(Ms(2000));
    // Highlights at 0 differs from the 65 of both profiles. This is the section the second undo
    // returns to.
    moveTo(*sliderOf(tool, "Highlights"), 0.0);
    EXPECT_EQ(stored().bloom_options.bloom.thresholds.upper_value, 0.0f);

    advance(Ms(2000));
    choose(*tool.profileCombo(), "Glow");
    // Sets the custom flag without storing anything, so Glow's values stay in the section and can
    // be read from the sliders.
    choose(*tool.profileCombo(), "Custom");
    EXPECT_EQ(sliderOf(tool, "Impact")->value(), 20.0f);
    EXPECT_EQ(sliderOf(tool, "Highlights")->value(), 65.0f);
    published.clear();
    advance(Ms(2000));
    tool.header()->resetButton->click();
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(published.back().state.bloom_options.impact.value, 90.0f);
    EXPECT_TRUE(published.back().state.bloom_options.enabled);
    // Unlike the grain reset, this one drops the custom flag, so the default profile is selected
    // and the value controls are hidden.
    EXPECT_EQ(tool.profileCombo()->currentText(), "Default");
    EXPECT_FALSE(tool.isCustom());
    expectValueControlsShown(tool, false);

    // Undo to the profile selects it again; to a section that equals no profile turns to "Custom".
    advance(Ms(2000));
    // The match follows the undo only because the reset cleared the flag. With the flag still set
    // the combo would stay on "Custom".
    history().undo();
    settle();
    EXPECT_EQ(tool.profileCombo()->currentText(), "Glow");
    history().undo();
    settle();
    EXPECT_EQ(tool.profileCombo()->currentText(), "Custom");
    expectValueControlsShown(tool, true);
}

} // namespace
