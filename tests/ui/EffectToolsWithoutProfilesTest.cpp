// The grain, halation, bloom and film damage tools when no effect index file is installed beside
// the program: "Custom" alone, every value control shown, and resets that fall back to the
// defaults. The damage tool also over a patch repository that lacks one kind's bundle.
#include "overscan/PatchBundle.h"
#include "ui/tools/FilmDamageTool.h"

#include "EffectToolsTestSupport.h"
#include "session/StartedSessionProcess.h"
#include "support/ConsoleCapture.h"

#include <gtest/gtest.h>

using namespace lumivant;
using namespace lumivant::test;

namespace {

const auto* const startedProcess =
    ::testing::AddGlobalTestEnvironment(new StartedSessionProcess("lumivant-effect-tools-bare-test"));

// Counts matches that do not overlap, since the search goes on behind each one: "aa" occurs once
// in "aaa". The part must not be empty, or the position would never advance and the loop would not
// end.
std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

class EffectToolsWithoutProfiles : public EffectTools {
protected:
    // Calls the session fixture's SetUp directly and skips the one of EffectTools, which would
    // build the column before the console is captured. The text is copied because the capture ends
    // with this function. The inherited TearDown still releases the column.
    void SetUp() override {
        AdjustmentToolSessionTest::SetUp();
        test::ConsoleCapture console;
        column = std::make_unique<EffectToolColumn>();
        buildLog = console.text();
    }
    std::string buildLog;
};

// The tools look for their profiles while they are built, so the log to check is the one taken
// during SetUp.
TEST_F(EffectToolsWithoutProfiles, CustomAloneEveryControlShownAndOneLogLinePerTool) {
    for (const char* prefix : {"Grain: ", "Halation: ", "Bloom: "}) {
        const std::string line =
            std::string("*ERROR* [Tools] ") + prefix + "No profile repo found: Lumivant error: Could not find profile repository: film";
        // Exactly one line for each tool: a second lookup would log again and be noticed here.
        EXPECT_EQ(count(buildLog, line), 1u) << buildLog;
    }
    openPlain();
    for (Tool* tool : column->tools) {
        // Only direct children are searched, which finds the profile combo. The combos of the
        // named boxes lie one level deeper.
        auto* combo = tool->body()->findChild<ComboBox*>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_NE(combo, nullptr);
        EXPECT_EQ(itemTexts(*combo), QStringList{"Custom"}) << tool->toolName();
        expectValueControlsShown(*tool, true);
    }
}

// The three tools fall back differently when there is no default profile: grain resets the least
// and bloom the most. Each section therefore also carries edits that its reset may have to keep.
TEST_F(EffectToolsWithoutProfiles, ResetsFallBackToTheDefaultValues) {
    states::Grain g;
    g.enabled = true;
    g.amount.value = 90;
    g.scale.value = 12;
    g.resolution_type = 1;
    g.type = 1;
    g.cluster_size = 4;
    states::Halation h;
    h.enabled = true;
    h.mask_view.mode = true;
    h.opacity.value = 10;
    states::Bloom b;
    b.enabled = true;
    b.mask_view.mode = true;
    b.impact.value = 5;
    b.bloom.thresholds.upper_value = 20;
    openWithEdit("edited.jpg", withState([&](State& s) {
                     s.grain_options = g;
                     s.halation_options = h;
                     s.bloom_options = b;
                 }));
    const State defaults = State::defaults();
    // Each reset publishes once, which makes three edits for the three tools.
    for (Tool* tool : column->tools) tool->header()->resetButton->click();
    ASSERT_EQ(published.size(), 3u);
    for (const EditSettings& e : published) EXPECT_TRUE(e.suppress_refresh);

    // Grain: the sliders' values only; the switch, both combos and the other fields stay.
    const states::Grain& grain = stored().grain_options;
    EXPECT_TRUE(grain.enabled);
    EXPECT_EQ(grain.amount.value, defaults.grain_options.amount.value);
    EXPECT_EQ(grain.scale.value, defaults.grain_options.scale.value);
    EXPECT_EQ(grain.resolution_type, 1);
    EXPECT_EQ(grain.type, 1);
    // The cluster size is part of a grain profile, so a default profile would have replaced it.
    // The fallback keeps the 4.
    EXPECT_EQ(grain.cluster_size, 4.0f);
    EXPECT_EQ(column->grain->filmTypeCombo()->comboBox()->currentIndex(), 1);
    EXPECT_EQ(column->grain->modeCombo()->comboBox()->currentIndex(), 1);
    EXPECT_TRUE(column->grain->header()->onOffSwitch->isChecked());

    // Halation: the sliders and the mask view; the switch stays.
    const states::Halation& halation = stored().halation_options;
    EXPECT_TRUE(halation.enabled);
    EXPECT_FALSE(halation.mask_view.mode);
    EXPECT_EQ(halation.opacity.value, defaults.halation_options.opacity.value);
    EXPECT_FALSE(column->halation->maskModeBox()->isChecked());

    // Bloom: the whole default section, which is off.
    const states::Bloom& bloom = stored().bloom_options;
    // The comparison shows that the switch came from the defaults, and the next check pins that
    // default as off. Bloom was on before the reset, so the switch really changed.
    EXPECT_EQ(bloom.enabled, defaults.bloom_options.enabled);
    EXPECT_FALSE(bloom.enabled);
    EXPECT_FALSE(bloom.mask_view.mode);
    EXPECT_EQ(bloom.impact.value, defaults.bloom_options.impact.value);
    EXPECT_EQ(bloom.bloom.thresholds.upper_value, defaults.bloom_options.bloom.thresholds.upper_value);
    EXPECT_FALSE(column->bloom->maskModeBox()->isChecked());
    EXPECT_FALSE(column->bloom->header()->onOffSwitch->isChecked());
    EXPECT_EQ(sliderOf(*column->bloom, "Impact")->value(), defaults.bloom_options.impact.value);
}

// The damage tool in a column of its own, over the patch repository given.
class DamageWithoutProfiles : public EffectTools {
protected:
    // Called by each test and not from SetUp, so that a test can hand over a repository of its
    // own. Until then the tool pointer is null. The log is captured around the construction, as
    // the messages about profiles and bundles appear there.
    void build(std::shared_ptr<impl::patch_repo_impl> patches = get_patch_repository()) {
        test::ConsoleCapture console;
        window = std::make_unique<ToolColumnWindow>();
        tool = window->add<FilmDamageTool>(StylingCode::Single, std::move(patches));
        window->show();
        buildLog = console.text();
    }
    // The damage window goes first, as the base class takes down the session after its own column.
    void TearDown() override {
        window.reset();
        EffectTools::TearDown();
    }
    // Reads from the full repository even when the tool was built over a reduced one. The id is
    // looked up by its hash, and the result is used directly, so the kind must have a bundle.
    static states::PatchState bundled(const std::string& id) { return get_patch_repository()->find(fnv1a_hash(id))->state(); }
    // Returns a copy. A missing kind is recorded as a failure and answered with an empty patch, so
    // the checks that follow still run and report.
    static states::PatchState patchOf(const states::FilmDamage& damage, const std::string& id) {
        for (const states::PatchState& patch : damage.patches())
            if (patch.id == id) return patch;
        ADD_FAILURE() << "no patch " << id;
        return {};
    }
    // Finds the slider by its "tag" property, made of the kind and the field as in
    // "Scratches_amount". A tag that is not found is recorded as a failure and gives null.
    SliderTextInput* patchSlider(const QString& tag) {
        for (auto* input : tool->body()->findChildren<SliderTextInput*>())
            if (input->property("tag").toString() == tag) return input;
        ADD_FAILURE() << "no slider " << tag.toStdString();
        return nullptr;
    }

    std::unique_ptr<ToolColumnWindow> window;
    FilmDamageTool* tool = nullptr;
    std::string buildLog;
};

// The reset draws on two sources: the period and the global values come from the default state,
// the kinds from their bundles.
TEST_F(DamageWithoutProfiles, CustomAloneAndTheResetRestoresPeriodGlobalsAndKindsKeepingTheRest) {
    build();
    EXPECT_EQ(count(buildLog, "*ERROR* [Tools] Damage: No profile repo found: Lumivant error: Could not find "
                              "profile repository: dirt"),
              1u)
        << buildLog;
    EXPECT_EQ(itemTexts(*tool->profileCombo()), QStringList{"Custom"});

    openWithEdit("damaged.jpg", withState([](State& s) {
                     states::FilmDamage& d = s.film_damage;
                     d.enabled = true;
                     d.period = 4;
                     // The length and the jitter are not part of the reset, so these two edits
                     // must still be there at the end.
                     d.length = 200;
                     d.amount_jitter = false;
                     d.total_amount.value = 30;
                     d.opacity.value = 20;
                     d.chromaticity.value = 10;
                     // The loop variable is a copy, so the changes reach the section only through
                     // setPatch().
                     for (states::PatchState patch : d.patches()) {
                         patch.amount.value = 60;
                         patch.enabled = false;
                         patch.opacity.value = 5;
                         d.setPatch(patch);
                     }
                 }));
    expectValueControlsShown(*tool, true);
    // Shows that the edited amount reached the controls, so the check after the reset compares
    // against a slider that had really moved.
    EXPECT_FLOAT_EQ(patchSlider("Scratches_amount")->value(), 60);

    tool->header()->resetButton->click();
    ASSERT_EQ(published.size(), 1u);
    const State defaults = State::defaults();
    const states::FilmDamage now = stored().film_damage;
    EXPECT_EQ(now.period, defaults.film_damage.period);
    EXPECT_FLOAT_EQ(now.total_amount.value, defaults.film_damage.total_amount.value);
    EXPECT_FLOAT_EQ(now.opacity.value, defaults.film_damage.opacity.value);
    EXPECT_FLOAT_EQ(now.chromaticity.value, defaults.film_damage.chromaticity.value);
    // Each kind is compared with its bundle, with all three edited fields checked. The id in the
    // message names the kind that failed.
    for (const std::string id : {"dust", "hairs", "scratches"}) {
        const states::PatchState patch = patchOf(now, id), bundle = bundled(id);
        EXPECT_EQ(patch.enabled, bundle.enabled) << id;
        EXPECT_FLOAT_EQ(patch.amount.value, bundle.amount.value) << id;
        EXPECT_FLOAT_EQ(patch.opacity.value, bundle.opacity.value) << id;
    }
    // From here on the edits that the reset must leave alone.
    EXPECT_TRUE(now.enabled);
    EXPECT_EQ(now.length, 200);
    EXPECT_FALSE(now.amount_jitter);
    EXPECT_FLOAT_EQ(patchSlider("Scratches_amount")->value(), bundled("scratches").amount.value);
    EXPECT_TRUE(tool->isCustom()) << "the reset leaves the custom flag";
}

// Takes one kind out of the repository and checks that the tool goes on with the other two while
// it is built, loaded, edited and reset.
TEST_F(DamageWithoutProfiles, AKindWithoutABundleIsLoggedAtEveryStepAndSkipped) {
    const std::uint64_t hairs = fnv1a_hash("hairs");
    build(get_patch_repository()->without_bundle(hairs));
    // The messages differ only in the suffix after "Film Damage", and they name the kind by its
    // hash. The colon behind the suffix keeps them apart: the line for "" does not match "Film
    // Damage ac:".
    const auto line = [&](const char* step) {
        return "*ERROR* [Tools] Film Damage" + std::string(step) + ": No patch bundle available " + std::to_string(hairs);
    };
    EXPECT_EQ(count(buildLog, line(" ac")), 1u) << buildLog;
    EXPECT_EQ(count(buildLog, line("")), 1u) << buildLog;
    // Three kinds less the one without a bundle leaves two sets of controls.
    EXPECT_EQ(tool->patchControls().size(), 2u);
    EXPECT_EQ(tool->patchControls().count("Hairs"), 0u);

    // The steps run in order on one document: the slider move edits the image opened by the first
    // step, and the reset then works on the result.
    struct Step {
        const char* name;
        std::function<void()> act;
        const char* step;
    };
    const Step steps[] = {
        {"a stored list with dust only",
         [&] {
             openWithEdit("dust.jpg", withState([](State& s) {
                              s.film_damage.enabled = true;
                              // Replaces the whole list with dust, so scratches has to come back
                              // through the tool.
                              s.film_damage.damage_types = {bundled("dust")};
                          }));
         },
         " s2c"},
        {"a slider move", [&] { typeValue(*patchSlider("Dust_amount"), 12); }, " c2s"},
        {"the reset", [&] { tool->header()->resetButton->click(); }, " hr"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        // A fresh capture for each step, so a message of an earlier step cannot satisfy a later
        // one.
        test::ConsoleCapture console;
        s.act();
        const std::string log = console.text();
        // At least once and not exactly once, because a single step may pass the gap more than one
        // time.
        EXPECT_GE(count(log, line(s.step)), 1u) << log;
    }
    // The kinds with bundles go on: dust and scratches are stored, hairs never appears.
    const states::FilmDamage now = stored().film_damage;
    // The document was opened with dust alone. A count of 2 means that scratches was added and
    // that no empty entry stands in for hairs.
    EXPECT_EQ(now.patchCount(), 2u);
    EXPECT_EQ(patchOf(now, "scratches").amount.value, bundled("scratches").amount.value);
    EXPECT_TRUE(now.freeze);
}

} // namespace
