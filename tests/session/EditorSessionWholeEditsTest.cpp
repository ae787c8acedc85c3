// The editing session's whole edits: presets with the tool locks, snapshots from the catalog and
// the edit clipboard, over real renderers and the application's catalog (the process is started
// by EditorSessionTest.cpp's environment).
#include "catalog/CatalogRepository.h"
#include "session/EditSections.h"
#include "session/RenderState.h"
#include "state/Equality.h"
#include "state/presets/PresetEntry.h"

#include "SessionTestSupport.h"
#include "support/ConsoleCapture.h"
#include "support/FreshProcess.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

using namespace lumivant;
using namespace lumivant::test;

namespace {

// Film states whose lockable sections and bloom tell their origin.
State markedState(bool enabled, std::int32_t damageLength, float overscanScale, float bloom) {
    State state = State::defaults();
    state.input.enabled = enabled;
    state.film_damage.length = damageLength;
    state.film_damage.period_jitter = false;
    state.film_damage.freeze = false;
    state.overscan.scale.value = overscanScale;
    state.bloom_options.impact.value = bloom;
    return state;
}

using WholeEdits = SessionTest;

} // namespace

// Each lock keeps the document's own section; everything else, damage jitter and freeze forced on,
// comes from the preset; crop, raw and source settings are not the preset's to change.
TEST_F(WholeEdits, APresetKeepsTheLockedSectionsAndAlwaysJittersAndFreezesTheDamage) {
    struct Case {
        const char* name;
        bool source, damage, overscan;
    };
    const std::vector<Case> cases = {
        {"no lock", false, false, false},
        {"source", true, false, false},
        {"film damage", false, true, false},
        {"overscan", false, false, true},
        {"all", true, true, true},
    };
    PresetEntry preset;
    preset.path = "/presets/marked.lvpreset";
    preset.state = markedState(false, 77, 70.0f, 55.0f);
    ToneSettings tone;
    tone.exposure.value = 8.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        session().clearDocuments();
        session().openImages({writeTestJpeg(folder(), "preset.jpg")}, "");
        session().setState(markedState(true, 333, 40.0f, 10.0f), true, true);
        session().setCropSettings(middleCrop(), CropSetFlags{.markModified = true});
        session().setRawTone(tone, true, true);
        session().setSourceSettings(SourceSettings{"Adobe RGB (1998)"}, true, true);
        settle();
        const EditSettings before = current().editSettings;
        published.clear();
        probe->clear();
        UIState::Editor::Tools& tools = UIStateStore::instance().state().editor.tools;
        tools.sourceLocked = c.source;
        tools.filmDamageLocked = c.damage;
        tools.overscanLocked = c.overscan;

        session().applyPreset(preset);

        ASSERT_EQ(published.size(), 1u);
        const EditSettings& e = published[0];
        EXPECT_TRUE(e.preset_applied);
        EXPECT_FALSE(e.suppress_refresh);
        EXPECT_EQ(e.change_kind, change_kind::film_state);
        EXPECT_EQ(e.state.input.enabled, c.source);
        EXPECT_EQ(e.state.film_damage.length, c.damage ? 333 : 77);
        EXPECT_EQ(e.state.overscan.scale.value, c.overscan ? 40.0f : 70.0f);
        EXPECT_EQ(e.state.bloom_options.impact.value, 55.0f);
        EXPECT_TRUE(e.state.film_damage.period_jitter);
        EXPECT_TRUE(e.state.film_damage.freeze);
        EXPECT_TRUE(e.crop == before.crop);
        EXPECT_EQ(e.lum_raw.tone.exposure.value, 8.0f);
        EXPECT_EQ(e.source.icc_profile, before.source.icc_profile);
        EXPECT_FALSE(current().editSettings.preset_applied) << "the flag lives for one publication";
        history().flushPending();
        EXPECT_EQ(current().historyRecords.back().state.bloom_options.impact.value, 55.0f);
        settle();
        EXPECT_EQ(current().renderer->editSettings().state.film_damage.length, c.damage ? 333 : 77);
        for (const StepId& step : probe->steps()) EXPECT_GE(step.second, kFilmViewportStep.second);
    }
}

// A file that gave no picture takes no whole edit, by any of the roads to one (a look, a snapshot,
// a paste): nothing is published or recorded and the document stays unmodified, so that closing
// it asks nothing. A look clicked on such a file was taken, and Close asked to save it.
TEST_F(WholeEdits, AFileThatGaveNoPictureTakesNoWholeEdit) {
    const std::filesystem::path empty = folder() / "empty.jpg";
    std::ofstream{empty};
    EditSettings edit;
    edit.state = markedState(false, 77, 70.0f, 55.0f);
    const std::string snapshotId =
        testCatalog().createSnapshot(testCatalog().getOrCreateEntryId(empty.string()), "one", edit);
    ASSERT_FALSE(snapshotId.empty());
    PresetEntry preset;
    preset.path = "/presets/marked.lvpreset";
    preset.state = edit.state;
    session().openImages({empty.string()}, "");
    settle();
    ASSERT_FALSE(session().openFailure().empty());
    const EditSettings opened = current().editSettings;
    const struct {
        const char* name;
        std::function<void()> apply;
    } roads[] = {
        {"look", [&] { session().applyPreset(preset); }},
        {"snapshot", [&] { session().loadSnapshot(snapshotId); }},
        {"pasted edit", [&] { session().applyWholeEdit(edit); }},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.name);
        published.clear();
        road.apply();
        settle();
        history().flushPending();
        EXPECT_TRUE(published.empty());
        EXPECT_FALSE(current().modified);
        EXPECT_FALSE(history().canUndo());
        EXPECT_EQ(current().editSettings.state.film_damage.length, opened.state.film_damage.length);
        EXPECT_EQ(current().editSettings.state.bloom_options.impact.value, opened.state.bloom_options.impact.value);
    }
}

TEST_F(WholeEdits, APresetWithoutADocumentDoesNothing) {
    PresetEntry preset;
    preset.state = markedState(false, 77, 70.0f, 55.0f);
    session().applyPreset(preset);
    EXPECT_TRUE(published.empty());
    EXPECT_FALSE(session().hasDocument());
}

// A snapshot brings its whole edit but never its crop, on the document's own renderer (whose
// pictures the view ranks), as one undo record.
TEST_F(WholeEdits, ASnapshotLoadsUncroppedOnTheDocumentsRendererAndAnUnknownOneChangesNothing) {
    const std::string path = writeTestJpeg(folder(), "snap.jpg");
    EditSettings stored;
    stored.state = markedState(true, 200, 30.0f, 91.0f);
    stored.crop = middleCrop();
    stored.lum_raw.tone.exposure.value = 5.0f;
    const std::string snapshotId = testCatalog().createSnapshot(testCatalog().getOrCreateEntryId(path), "one", stored);
    ASSERT_FALSE(snapshotId.empty());

    session().openImages({path}, "");
    session().setCropSettings(middleCrop(), CropSetFlags{.markModified = true});
    settle();
    const std::shared_ptr<Renderer> first = current().renderer;
    const std::size_t records = current().historyRecords.size();
    published.clear();

    {
        ConsoleCapture console;
        session().loadSnapshot("no-such-snapshot");
        const std::string text = console.text();
        EXPECT_NE(text.find("*ERROR*"), std::string::npos) << text;
        EXPECT_NE(text.find("[Doc Renderer]"), std::string::npos) << text;
        EXPECT_NE(text.find("Failed to load snapshot no-such-snapshot"), std::string::npos) << text;
    }
    EXPECT_TRUE(published.empty());
    EXPECT_EQ(current().renderer, first);
    EXPECT_EQ(current().historyRecords.size(), records);
    EXPECT_TRUE(current().editSettings.crop.enabled);

    session().loadSnapshot(snapshotId);

    ASSERT_EQ(published.size(), 1u);
    EXPECT_TRUE(published[0].from_snapshot);
    EXPECT_FALSE(published[0].crop.enabled);
    EXPECT_TRUE(published[0].crop == CropSettings{});
    EXPECT_EQ(published[0].state.bloom_options.impact.value, 91.0f);
    EXPECT_EQ(published[0].lum_raw.tone.exposure.value, 5.0f);
    EXPECT_EQ(current().renderer, first);
    EXPECT_TRUE(current().modified);
    history().flushPending();
    EXPECT_EQ(current().historyRecords.back().state.bloom_options.impact.value, 91.0f);
    settle();
    const EditSettings rendered = current().renderer->editSettings();
    EXPECT_FALSE(rendered.crop.enabled);
    EXPECT_EQ(rendered.state.film_damage.length, 200);
}

// The clipboard is empty until the first copy and then keeps the copy, flags included, for the
// rest of the process, also when the session has no document. In a process of its own: other tests
// copy too.
TEST_F(WholeEdits, TheEditClipboardKeepsTheLastCopyForTheProcess) {
    if (!test::inFreshProcess()) return;
    EXPECT_FALSE(session().hasCopiedEdits());
    EditSettings edit;
    edit.state = markedState(true, 12, 3.0f, 44.0f);
    edit.preset_applied = true;
    session().copyEditSettings(edit);
    edit.state.bloom_options.impact.value = 45.0f;
    session().copyEditSettings(edit);
    EXPECT_TRUE(session().hasCopiedEdits());
    EXPECT_EQ(session().copiedEdit().state.bloom_options.impact.value, 45.0f);
    EXPECT_TRUE(session().copiedEdit().preset_applied);

    session().openImages({writeTestJpeg(folder(), "clip.jpg")}, "");
    session().clearDocuments();
    EXPECT_TRUE(session().hasCopiedEdits());
    EXPECT_EQ(session().copiedEdit().state.film_damage.length, 12);
}

// Presets clicked while images open: opening, switching, preset clicks, the presets list's
// thumbnails and turns of the event loop in seeded random orders (the seed and the actions are
// printed on failure). Nothing crashes, and at rest the current document's renderer holds the
// document's film state.
TEST_F(WholeEdits, PresetsAppliedAtAnyPointOfOpeningEndWithTheRendererOnTheDocumentsState) {
    std::vector<PresetEntry> presets(3);
    for (std::size_t i = 0; i < presets.size(); ++i) {
        presets[i].path = "/presets/p" + std::to_string(i) + ".lvpreset";
        presets[i].state = markedState(i % 2 == 0, static_cast<std::int32_t>(10 + i), 20.0f + i, 30.0f + 10 * i);
    }
    std::vector<std::string> images;
    for (int i = 0; i < 3; ++i) images.push_back(writeTestJpeg(folder(), "opening-" + std::to_string(i) + ".jpg"));
    for (unsigned seed = 1; seed <= 40; ++seed) {
        std::mt19937 random(seed);
        std::string actions;
        session().clearDocuments();
        for (int step = 0; step < 16; ++step) {
            switch (random() % 7) {
            case 0:
                actions += "open ";
                session().openImages({images[random() % images.size()], images[random() % images.size()]}, "");
                break;
            case 1:
            case 2: {
                const std::size_t i = random() % presets.size();
                actions += "preset" + std::to_string(i) + " ";
                session().applyPreset(presets[i]);
                break;
            }
            case 3:
                actions += "switch ";
                session().switchDocument(session().documentCount() > 0 ? static_cast<int>(random() % session().documentCount()) : 0);
                break;
            case 4: actions += "thumbnails "; session().renderPresetThumbnails(); break;
            case 5: actions += "turn "; QCoreApplication::processEvents(); break;
            case 6: {
                const auto span = Ms(random() % 30);
                actions += "pump" + std::to_string(span.count()) + " ";
                pumpFor(span);
                break;
            }
            }
        }
        SCOPED_TRACE("seed " + std::to_string(seed) + ": " + actions);
        settle();
        if (!session().hasDocument()) continue;
        EXPECT_EQ(edit_sections::differingInputs(current().renderer->editSettings(), current().editSettings) &
                      (1u << change_kind::film_state),
                  0u)
            << "the renderer holds another State than the document";
    }
    EXPECT_TRUE(RenderState::instance().waitUntilIdle(std::chrono::seconds(120)));
}

