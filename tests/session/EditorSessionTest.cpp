// The editing session: the road of one change (store, record, renderer input, publication), the
// crop editor, opening images with their stored edits from the catalog, switching documents and
// the renderers' calls. Real renderers on the OpenCL device report their steps to a probe; the
// catalog is the application's own in the test's private data home.
#include "app/Paths.h"
#include "app/SessionServiceLinks.h"
#include "app/UIStateStore.h"
#include "catalog/CatalogRepository.h"
#include "profiles/FilmProfileCache.h"
#include "session/DeviceManager.h"
#include "session/SessionServices.h"
#include "state/Equality.h"

#include "SessionTestSupport.h"
#include "StartedSessionProcess.h"
#include "support/ConsoleCapture.h"
#include "support/LiveMatBytes.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

using namespace lumivant;
using namespace lumivant::test;
namespace fs = std::filesystem;

namespace {

const auto* const startedProcess =
    ::testing::AddGlobalTestEnvironment(new StartedSessionProcess("lumivant-editor-session-test"));

// No request flag is set and no change kind is left.
void expectClearedFlags(const EditSettings& e) {
    EXPECT_EQ(e.change_kind, change_kind::none);
    for (bool flag : {e.preset_applied, e.from_snapshot, e.suppress_refresh, e.reapply_profile, e.from_history,
                      e.skip_history, e.crop.from_editor}) {
        EXPECT_FALSE(flag);
    }
}

states::Bloom bloomOf(float amount) {
    states::Bloom bloom = State::defaults().bloom_options;
    bloom.enabled = true;
    bloom.impact.value = amount;
    return bloom;
}

// A stored edit that differs from the product's defaults.
EditSettings bloomEdit() {
    EditSettings edit;
    edit.state = State::defaults();
    edit.state.bloom_options = bloomOf(91.0f);
    return edit;
}

int firstStepNumber(const std::vector<StepId>& steps) {
    int first = 99;
    for (const StepId& step : steps) first = std::min(first, step.second);
    return first;
}

using Session = SessionTest;

} // namespace

TEST_F(Session, AnAppliedSliderChangeIsPublishedOnceWithItsFlagsAndThenClearedInTheDocument) {
    session().openImages({writeTestJpeg(folder(), "a.jpg")}, "");
    settle();
    probe->clear();
    published.clear();
    ASSERT_FALSE(current().modified);

    session().setBloom(bloomOf(37.0f), true, true);

    EXPECT_TRUE(current().modified);
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(published[0].change_kind, change_kind::film_state);
    EXPECT_TRUE(published[0].suppress_refresh);
    EXPECT_FLOAT_EQ(published[0].state.bloom_options.impact.value, 37.0f);
    expectClearedFlags(current().editSettings);
    settle();
    EXPECT_FLOAT_EQ(current().renderer->editSettings().state.bloom_options.impact.value, 37.0f);
    EXPECT_EQ(firstStepNumber(probe->steps()), kFilmViewportStep.second) << "a film change never reloads";
}

// A setter with apply false stores its section unpublished; the next applied change carries it.
// Only the steps before the film state mark the document modified then. Every setter ends crop
// editing and leaves its refresh flag and change kind in the document.
TEST_F(Session, AnUnappliedChangeWaitsForTheNextAppliedOneAndOnlyInputChangesMarkTheDocument) {
    struct Case {
        const char* name;
        std::function<void()> store; // with apply false
        bool marksModified;
        std::function<bool(const EditSettings&)> carried;
        bool suppressRefresh;
        std::int32_t kind;
    };
    ToneSettings tone;
    tone.exposure.value = 12.0f;
    LumRawSettings raw;
    raw.gain.value = 1.5f;
    const std::vector<Case> cases = {
        {"bloom", [] { session().setBloom(bloomOf(21.0f), false, true); }, false,
         [](const EditSettings& e) { return e.state.bloom_options.impact.value == 21.0f; }, true,
         change_kind::film_state},
        {"state",
         [] {
             State state = State::defaults();
             state.grain_options.enabled = !state.grain_options.enabled;
             session().setState(state, false, false);
         },
         false, [](const EditSettings& e) { return e.state.grain_options.enabled != State::defaults().grain_options.enabled; },
         false, change_kind::film_state},
        {"lum raw", [raw] { session().setLumRawSettings(raw, false, true); }, true,
         [](const EditSettings& e) { return e.lum_raw.gain.value == 1.5f; }, true, change_kind::raw_settings},
        {"raw tone", [tone] { session().setRawTone(tone, false, true); }, true,
         [](const EditSettings& e) { return e.lum_raw.tone.exposure.value == 12.0f; }, true, change_kind::raw_tone},
        {"source", [] { session().setSourceSettings(SourceSettings{"Adobe RGB (1998)"}, false, true); }, true,
         [](const EditSettings& e) { return e.source.icc_profile == "Adobe RGB (1998)"; }, true, change_kind::source},
    };
    const std::string path = writeTestJpeg(folder(), "b.jpg");
    UIStateStore& store = UIStateStore::instance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        session().clearDocuments();
        session().openImages({path}, "");
        store.setCropEditing(true, false);
        int uiPublications = 0;
        auto sub = store.uiStateSubject().subscribe([&](const UIState&) { ++uiPublications; });
        published.clear();
        c.store();
        EXPECT_TRUE(published.empty());
        EXPECT_EQ(current().modified, c.marksModified);
        EXPECT_FALSE(store.isCropEditing());
        EXPECT_EQ(uiPublications, 1) << "ending crop editing publishes the UI state";
        EXPECT_EQ(current().editSettings.suppress_refresh, c.suppressRefresh);
        EXPECT_EQ(current().editSettings.change_kind, c.kind);
        session().setVignette(current().editSettings.state.vignette_options, true, false);
        ASSERT_EQ(published.size(), 1u);
        EXPECT_TRUE(c.carried(published[0]));
        EXPECT_TRUE(current().modified);
    }
}

// The flags an unapplied store leaves never reach the publication of a document made current
// again: every tool refreshes from it.
TEST_F(Session, ADocumentMadeCurrentAgainRefreshesEveryToolAfterAnUnappliedStore) {
    session().openImages({writeTestJpeg(folder(), "c.jpg"), writeTestJpeg(folder(), "d.jpg")}, "");
    session().setBloom(bloomOf(44.0f), false, true);
    ASSERT_TRUE(current().editSettings.suppress_refresh);
    session().switchDocument(1);
    published.clear();
    session().switchDocument(0);
    ASSERT_EQ(published.size(), 1u);
    EXPECT_FALSE(published[0].suppress_refresh);
    EXPECT_FLOAT_EQ(published[0].state.bloom_options.impact.value, 44.0f);
    expectClearedFlags(current().editSettings);
    settle();
}

// Each setter hands the renderer its own input, which restarts at that input's step; a record of
// kind 0 or of no known kind that equals the present state hands it nothing.
TEST_F(Session, EachChangeKindRestartsTheRendererAtItsStep) {
    struct Case {
        const char* name;
        std::function<void()> change;
        int firstStep; // 0: no step at all
        std::function<bool(const EditSettings&)> rendererHas;
    };
    ToneSettings tone;
    tone.contrast.value = -30.0f;
    LumRawSettings raw;
    raw.white_balance = raw_white_balance::automatic;
    const auto sameRecordOfKind = [](std::int32_t kind) {
        return [kind] {
            EditSettings record = current().editSettings;
            record.change_kind = kind;
            session().applyEditSettings(record, true, false);
        };
    };
    const std::vector<Case> cases = {
        {"raw settings", [raw] { session().setLumRawSettings(raw, true, true); }, kDecodeStep.second,
         [](const EditSettings& e) { return e.lum_raw.white_balance == raw_white_balance::automatic; }},
        {"crop", [] { session().setCropSettings(middleCrop(), {}); }, kCropStep.second,
         [](const EditSettings& e) { return e.crop.enabled && e.crop.crop.w == 0.6; }},
        {"raw tone", [tone] { session().setRawTone(tone, true, true); }, kPrepareStep.second,
         [](const EditSettings& e) { return e.lum_raw.tone.contrast.value == -30.0f; }},
        {"source", [] { session().setSourceSettings(SourceSettings{"ProPhoto RGB"}, true, true); },
         kPrepareStep.second, [](const EditSettings& e) { return e.source.icc_profile == "ProPhoto RGB"; }},
        {"state", [] { session().setBloom(bloomOf(55.0f), true, true); }, kFilmViewportStep.second,
         [](const EditSettings& e) { return e.state.bloom_options.impact.value == 55.0f; }},
        {"none", sameRecordOfKind(change_kind::none), 0, nullptr},
        {"unknown kind", sameRecordOfKind(6), 0, nullptr},
    };
    session().openImages({writeTestJpeg(folder(), "c.jpg")}, "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settle();
        probe->clear();
        c.change();
        if (c.firstStep == 0) {
            pumpFor(Ms(300));
            EXPECT_TRUE(probe->steps().empty());
            continue;
        }
        settle();
        const std::vector<StepId> steps = probe->steps();
        ASSERT_FALSE(steps.empty());
        EXPECT_EQ(firstStepNumber(steps), c.firstStep);
        EXPECT_TRUE(c.rendererHas(current().renderer->editSettings()));
    }
}

// A whole record without a change kind (an opening or catalog record) restarts the renderer at
// the earliest section in which it differs from the document's present edit.
TEST_F(Session, AWholeRecordOfNoKindRestartsAtItsEarliestDifferingSection) {
    struct Case {
        const char* name;
        std::function<void(EditSettings&)> differ;
        int firstStep;
    };
    const std::vector<Case> cases = {
        {"raw and crop", [](EditSettings& e) { e.lum_raw.gain.value = 0.5f; e.crop = middleCrop(); }, kDecodeStep.second},
        {"crop and state", [](EditSettings& e) { e.crop = middleCrop(2.0); e.state.bloom_options = bloomOf(5.0f); },
         kCropStep.second},
        {"raw tone", [](EditSettings& e) { e.lum_raw.tone.highlights.value = -40.0f; }, kPrepareStep.second},
        {"source", [](EditSettings& e) { e.source.icc_profile = "Beta RGB"; }, kPrepareStep.second},
        {"state", [](EditSettings& e) { e.state.bloom_options = bloomOf(66.0f); }, kFilmViewportStep.second},
    };
    session().openImages({writeTestJpeg(folder(), "whole.jpg")}, "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settle();
        probe->clear();
        EditSettings record = current().editSettings;
        c.differ(record);
        ASSERT_EQ(record.change_kind, change_kind::none);
        session().applyEditSettings(record, true, false);
        settle();
        EXPECT_EQ(firstStepNumber(probe->steps()), c.firstStep);
        const EditSettings rendered = current().renderer->editSettings();
        EXPECT_EQ(rendered.lum_raw, record.lum_raw);
        EXPECT_EQ(rendered.crop, record.crop);
        EXPECT_EQ(rendered.state.bloom_options.impact.value, record.state.bloom_options.impact.value);
    }
}

// What differs only in a crop's proportions, or in the fields of a crop that is off, cuts the
// same image: the crop tool filling in the image's own proportions, an undo or a whole edit (a
// snapshot never restores a crop) over a crop that gained them meanwhile prepare nothing anew;
// an undo after a look films only the State.
TEST_F(Session, ChangesThatCutTheSameImagePrepareNothingAnew) {
    struct Case {
        const char* name;
        std::function<void()> change;
        int firstStep; // 0: no step at all
    };
    const auto withProportions = [](CropSettings crop) {
        crop.proportion_x = 96.0f;
        crop.proportion_y = 64.0f;
        return crop;
    };
    const auto fillInProportions = [withProportions] {
        session().setCropSettings(withProportions(current().editSettings.crop),
                                  {.fromEditor = false, .suppressRefresh = true, .markModified = false, .record = false});
    };
    const std::vector<Case> cases = {
        {"proportions filled in", fillInProportions, 0},
        {"undo of a look after them",
         [this, fillInProportions] {
             advance(Ms(2000));
             session().setBloom(bloomOf(61.0f), true, true);
             settle();
             fillInProportions();
             settle();
             probe->clear();
             advance(Ms(2000));
             history().undo();
         },
         kFilmViewportStep.second},
        {"whole edit with the crop's defaults",
         [] {
             EditSettings edit = current().editSettings;
             edit.crop = CropSettings{};
             edit.state.bloom_options = bloomOf(62.0f);
             session().applyWholeEdit(edit);
         },
         kFilmViewportStep.second},
        {"another rectangle of a crop that is off",
         [] {
             CropSettings off = middleCrop(3.0);
             off.enabled = false;
             session().setCropSettings(off, {});
         },
         0},
    };
    session().openImages({writeTestJpeg(folder(), "same-cut.jpg")}, "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settle();
        fillInProportions();
        settle();
        probe->clear();
        c.change();
        if (c.firstStep == 0) {
            pumpFor(Ms(300));
            EXPECT_TRUE(probe->steps().empty());
            continue;
        }
        settle();
        EXPECT_EQ(firstStepNumber(probe->steps()), c.firstStep);
    }
}

TEST_F(Session, WhileTheCropEditorIsOnACropChangeIsOnlyStoredAndShownOnTheCropSubject) {
    session().openImages({writeTestJpeg(folder(), "d.jpg")}, "");
    settle();
    session().setCropSettings(middleCrop(), {});
    settle();
    UIStateStore::instance().setCropEditing(true, false);
    const std::size_t records = current().historyRecords.size();
    const bool pending = history().hasPending();
    std::vector<CropSettings> crops;
    auto sub = session().cropSettingsSubject().subscribe([&](const CropSettings& c) { crops.push_back(c); });
    probe->clear();
    published.clear();

    session().setCropSettings(middleCrop(7.5), {.fromEditor = true, .suppressRefresh = false, .markModified = true});

    EXPECT_TRUE(published.empty());
    ASSERT_EQ(crops.size(), 1u);
    EXPECT_EQ(crops[0].rotation, 7.5);
    EXPECT_TRUE(crops[0].from_editor);
    EXPECT_EQ(current().historyRecords.size(), records);
    EXPECT_EQ(history().hasPending(), pending);
    EXPECT_TRUE(current().modified);
    pumpFor(Ms(300));
    EXPECT_TRUE(probe->steps().empty()) << "not rendered";
    EXPECT_EQ(current().renderer->editSettings().crop.rotation, 0.0);
}

TEST_F(Session, SwitchingCropOnOrOffResetsTheViewBeforeTheChangeIsApplied) {
    session().openImages({writeTestJpeg(folder(), "e.jpg")}, "");
    struct Seen {
        bool clearView, storedEnabled;
        std::size_t publishedBefore;
    };
    std::vector<Seen> seen;
    auto sub = UIStateStore::instance().uiStateSubject().subscribe([&](const UIState& ui) {
        seen.push_back({ui.editor.clearView, current().editSettings.crop.enabled, published.size()});
    });
    published.clear();
    session().setCropSettings(middleCrop(), {});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].clearView);
    EXPECT_FALSE(seen[0].storedEnabled);
    EXPECT_EQ(seen[0].publishedBefore, 0u);
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(published[0].change_kind, change_kind::crop);

    session().setCropSettings(middleCrop(3.0), {}); // still on: no reset
    EXPECT_EQ(seen.size(), 1u);
}

// Three images of a project, two of them given with their project entry ids: the third finds its
// project entry in the project's list, or keeps none and the defaults when the project lacks it.
TEST_F(Session, OpeningInAProjectFindsTheMissingProjectEntryAndEachDocumentStartsWithOneRecord) {
    const std::string a = writeTestJpeg(folder(), "p-a.jpg"), b = writeTestJpeg(folder(), "p-b.jpg");
    const std::string listed = writeTestJpeg(folder(), "p-c.jpg"), unlisted = writeTestJpeg(folder(), "p-d.jpg");
    const std::string project = testCatalog().createProject("trip");
    const std::vector<std::string> entries = {testCatalog().insertEntry(a), testCatalog().insertEntry(b),
                                              testCatalog().insertEntry(listed)};
    testCatalog().insertEntry(unlisted); // in the catalog, not in the project
    const std::vector<std::string> projectEntries = testCatalog().addEntriesToProject(project, entries, false);
    ASSERT_EQ(projectEntries.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EditSettings edit;
        edit.lum_raw.tone.exposure.value = 10.0f * (i + 1);
        ASSERT_TRUE(testCatalog().saveProjectEntryEdit(projectEntries[i], edit));
    }

    for (const std::string& third : {listed, unlisted}) {
        SCOPED_TRACE(third);
        session().clearDocuments();
        advance(Ms(2000)); // a record made now would be saved at once
        session().openImages({a, b, third}, project, {projectEntries[0], projectEntries[1]});
        ASSERT_EQ(session().documentCount(), 3);
        const std::vector<Document>& documents = session().documents();
        EXPECT_EQ(session().projectId(), project);
        EXPECT_EQ(documents[1].editSettings.lum_raw.tone.exposure.value, 20.0f);
        if (third == listed) {
            EXPECT_EQ(documents[2].projectEntryId, projectEntries[2]);
            EXPECT_TRUE(documents[2].hasStoredEdit);
            EXPECT_EQ(documents[2].editSettings.lum_raw.tone.exposure.value, 30.0f);
        } else {
            EXPECT_TRUE(documents[2].projectEntryId.empty());
            EXPECT_FALSE(documents[2].hasStoredEdit);
            EXPECT_EQ(documents[2].editSettings.lum_raw.tone.exposure.value, 0.0f);
            EXPECT_EQ(documents[2].editSettings.state.film.profile.id, State::defaults().film.profile.id);
        }
        for (const Document& document : documents) {
            EXPECT_EQ(document.historyRecords.size(), 1u);
            EXPECT_EQ(document.historyIndex, 0);
        }
        EXPECT_FALSE(history().canUndo()) << "becoming current records nothing";
        settle();
    }
}

TEST_F(Session, MakingADocumentCurrentClearsTheToolLocksAndFindDocumentComparesExactly) {
    const std::string a = writeTestJpeg(folder(), "Lock.jpg"), b = writeTestJpeg(folder(), "lock2.jpg");
    session().openImages({a, b}, "");
    UIState::Editor::Tools& tools = UIStateStore::instance().state().editor.tools;
    tools.sourceLocked = tools.filmDamageLocked = tools.overscanLocked = true;
    session().switchDocument(1);
    EXPECT_EQ(session().currentIndex(), 1);
    EXPECT_FALSE(tools.sourceLocked || tools.filmDamageLocked || tools.overscanLocked);

    ASSERT_NE(session().findDocument(a), nullptr);
    EXPECT_EQ(session().findDocument(a)->path, a);
    std::string otherCase = a;
    otherCase.replace(otherCase.rfind("Lock"), 4, "lock");
    EXPECT_EQ(session().findDocument(otherCase), nullptr);

    session().switchDocument(2); // outside the documents: nothing happens
    session().switchDocument(-1);
    EXPECT_EQ(session().currentIndex(), 1);
    EXPECT_TRUE(session().hasDocument());
    settle();
}

// A renderer still busy when its document is left is stopped and parked; its calls are heard by
// nobody; the next release finds it idle and lets it go.
TEST_F(Session, ABusyRendererIsParkedUntilIdleAndItsCallsPublishNothing) {
    session().openImages({writeTestJpeg(folder(), "f.jpg"), writeTestJpeg(folder(), "g.jpg")}, "");
    settle();
    Gate& crop = probe->hold(kCropStep);
    session().setCropSettings(middleCrop(), {});
    crop.waitForWaiting(1);
    const std::weak_ptr<Renderer> first = current().renderer;

    session().switchDocument(1);
    ASSERT_EQ(session().retiredRenderers().size(), 1u);
    EXPECT_EQ(*session().retiredRenderers().begin(), first.lock());

    int heard = 0;
    rx::CompositeDisposable subs;
    for (auto* subject : {&session().sourcePreparedSubject(), &session().viewportSourceSubject(),
                          &session().viewportProcessedSubject(), &session().fullSourceSubject(),
                          &session().fullProcessedSubject()}) {
        subs += subject->subscribe([&](int) { ++heard; });
    }
    std::thread([renderer = first.lock()] {
        EditorSession& s = EditorSession::instance();
        s.onSourcePrepared(*renderer);
        s.onViewportSourceReady(*renderer);
        s.onViewportProcessedReady(*renderer);
        s.onFullSourceReady(*renderer);
        s.onFullProcessedReady(*renderer);
    }).join();
    pumpFor(Ms(100));
    EXPECT_EQ(heard, 0);

    crop.open();
    ASSERT_TRUE(pumpUntil([&] { return first.lock()->isIdle(); }));
    settle();
    EXPECT_GT(heard, 0) << "the current renderer's calls are heard";
    session().switchDocument(0);
    EXPECT_TRUE(session().retiredRenderers().empty());
    ASSERT_TRUE(session().waitForRendererReleases(std::chrono::seconds(120)));
    EXPECT_TRUE(first.expired()) << "destroyed once idle and replaced";
    settle();
}

// Closing the editor while the renderer works parks it; with no document left no later release
// would find it, yet it goes, with its images, once its jobs have ended.
TEST_F(Session, ARendererParkedAtClosingIsReleasedOnceIdle) {
    session().openImages({writeTestJpeg(folder(), "closing.jpg")}, "");
    settle();
    Gate& crop = probe->hold(kCropStep);
    session().setCropSettings(middleCrop(), {});
    crop.waitForWaiting(1);
    const std::weak_ptr<Renderer> busy = current().renderer;

    session().closeSession(false);
    ASSERT_EQ(session().retiredRenderers().size(), 1u) << "its crop step still runs";
    crop.open();
    EXPECT_TRUE(pumpUntil([&] { return session().retiredRenderers().empty(); }));
    ASSERT_TRUE(session().waitForRendererReleases(std::chrono::seconds(120)));
    EXPECT_TRUE(busy.expired());
    settle();
}

// A switch leaves the GUI thread at once: the left renderer, with its images and pictures, is
// destroyed on a job of its own, the idle one as well as the busy one parked until idle.
TEST_F(Session, ALeftRendererIsDestroyedOffTheGuiThread) {
    struct Destructions {
        std::mutex mutex;
        std::vector<std::thread::id> threads;
    };
    const auto destructions = std::make_shared<Destructions>(); // renderers of this test may outlive it
    session().setRendererFactory([destructions, probe = probe](const std::string& path, std::int32_t mode,
                                                               std::shared_ptr<RendererListener> listener) {
        RendererHooks hooks = StepProbe::hooksOf(probe);
        hooks.destroyed = [destructions] {
            std::lock_guard lock(destructions->mutex);
            destructions->threads.push_back(std::this_thread::get_id());
        };
        return Renderer::Make(path, mode, std::move(listener), std::move(hooks));
    });
    session().openImages({writeTestJpeg(folder(), "left.jpg", 640, 480), writeTestJpeg(folder(), "right.jpg")}, "");
    settle();
    const std::weak_ptr<Renderer> idle = current().renderer;
    ASSERT_FALSE(current().renderer->preparedImage().empty());
    session().switchDocument(1);
    settle();

    Gate& crop = probe->hold(kCropStep);
    session().setCropSettings(middleCrop(), {});
    crop.waitForWaiting(1);
    const std::weak_ptr<Renderer> busy = current().renderer;
    session().switchDocument(0);
    crop.open();
    settle();
    ASSERT_TRUE(pumpUntil([&] { return busy.lock() == nullptr || busy.lock()->isIdle(); }));
    const std::weak_ptr<Renderer> third = current().renderer;
    session().switchDocument(1); // lets go of the third and finds the parked one idle

    ASSERT_TRUE(session().waitForRendererReleases(std::chrono::seconds(120)));
    EXPECT_TRUE(idle.expired());
    EXPECT_TRUE(busy.expired());
    EXPECT_TRUE(third.expired());
    {
        std::lock_guard lock(destructions->mutex);
        EXPECT_EQ(destructions->threads.size(), 3u);
        for (const std::thread::id thread : destructions->threads) EXPECT_NE(thread, std::this_thread::get_id());
    }
    settle();
}

// Switches between two documents keep no image of a renderer they left: after each, only the
// current renderer's images are held, and once the session is closed and its renderers released,
// every image buffer the renderers made is freed again.
TEST_F(Session, TheImagesOfLeftAndReleasedRenderersAreFreed) {
    const std::string a = writeTestJpeg(folder(), "kept-a.jpg", 1200, 800);
    const std::string b = writeTestJpeg(folder(), "kept-b.jpg", 1200, 800);
    LiveMatBytes& live = LiveMatBytes::install();
    live.start();
    // The presets' thumbnails take a copy of the current document's thumbnail a pause after its
    // picture came: every count is made once that copy is there, never on one side of the timer.
    session().openImages({a, b}, "");
    settleWithPresetThumbnails();
    const std::ptrdiff_t one = live.bytes(); // the current renderer's images and the thumbnails' copy
    ASSERT_GT(one, 1200 * 800 * 3);
    for (int i = 0; i < 10; ++i) {
        session().switchDocument(1 - session().currentIndex());
        settleWithPresetThumbnails();
        ASSERT_TRUE(session().waitForRendererReleases(std::chrono::seconds(120)));
        EXPECT_LE(live.bytes(), one + one / 2) << "after switch " << i + 1;
    }
    session().clearDocuments();
    ASSERT_TRUE(pumpUntil([] {
        session().purgeRetiredRenderers();
        return session().retiredRenderers().empty();
    }));
    ASSERT_TRUE(session().waitForRendererReleases(std::chrono::seconds(120)));
    pumpFor(Ms(50));
    EXPECT_EQ(live.bytes(), 0) << "bytes of released renderers still held";
    live.stop();
}

// A profile's cubes stay for the next render while a document is open, and go with the last one.
TEST_F(Session, TheLastDocumentClosedLetsTheProfilesGo) {
    FilmProfileCache& profiles = FilmProfileCache::instance();
    const auto load = [&] {
        const CommandQueueLease queue;
        const std::string film = std::string(LUMIVANT_FILM_PROFILES_DIR) + "/film/lumivant-cinema-250d.xmp";
        return profiles.get(queue.get(), film, folder().string(), profilePayloadKey(), ColorSpace{}, 2) != nullptr;
    };
    session().openImages({writeTestJpeg(folder(), "first.jpg"), writeTestJpeg(folder(), "second.jpg")}, "");
    settle();
    ASSERT_TRUE(load());
    const std::uint64_t loads = profiles.loads();
    session().switchDocument(1);
    settle();
    ASSERT_TRUE(session().waitForRendererReleases(std::chrono::seconds(120)));
    ASSERT_TRUE(load());
    EXPECT_EQ(profiles.loads(), loads) << "kept while a document is open";

    session().clearDocuments();
    ASSERT_TRUE(pumpUntil([] {
        session().purgeRetiredRenderers();
        return session().retiredRenderers().empty();
    }));
    ASSERT_TRUE(session().waitForRendererReleases(std::chrono::seconds(120)));
    EXPECT_EQ(profiles.size(), 0u);
    settle();
}

TEST_F(Session, RendererCallsArePublishedOnTheGuiThreadAndCarryTheSourceProfile) {
    const std::thread::id gui = std::this_thread::get_id();
    std::vector<std::thread::id> threads;
    rx::CompositeDisposable subs;
    subs += session().sourcePreparedSubject().subscribe([&](int) { threads.push_back(std::this_thread::get_id()); });
    subs += session().fullSourceSubject().subscribe([&](int) { threads.push_back(std::this_thread::get_id()); });
    session().openImages({writeTestJpeg(folder(), "h.jpg")}, "");
    ASSERT_TRUE(current().editSettings.source.icc_profile.empty());
    settle();
    ASSERT_GE(threads.size(), 2u);
    for (const std::thread::id id : threads) EXPECT_EQ(id, gui);
    EXPECT_EQ(current().editSettings.source.icc_profile, "sRGB IEC61966-2.1") << "an untagged file is sRGB";
    EXPECT_FALSE(current().modified);
}

// A file that gives no picture: the user is told which file and why, once; a damaged one that gives
// a picture is told as damaged; a good file says nothing.
TEST_F(Session, AnUnreadableFileIsToldToTheUserWithWhatFailed) {
    std::vector<std::string> told;
    rx::CompositeDisposable subs;
    subs += UIStateStore::instance().textSubject().subscribe([&](const std::string& text) { told.push_back(text); });
    const fs::path broken = folder() / "broken.jpg";
    std::ofstream(broken) << "\xff\xd8\xff\xe0 this is no JPEG";
    session().openImages({broken.string()}, "");
    settle();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].rfind("broken.jpg could not be opened: ", 0), 0u) << told[0];
    EXPECT_GT(told[0].size(), std::string("broken.jpg could not be opened: ").size()) << "the reason follows";

    EXPECT_EQ(session().openFailure(), told[0].substr(std::string("broken.jpg could not be opened: ").size()));

    // Every open of a bad file says so, an empty one too; the document keeps why for the widgets.
    const fs::path empty = folder() / "empty.jpg";
    std::ofstream{empty};
    for (const fs::path& bad : {broken, broken, empty}) {
        told.clear();
        session().clearDocuments(); // back to the browser
        session().openImages({bad.string()}, "");
        settle();
        ASSERT_EQ(told.size(), 1u) << bad;
        EXPECT_EQ(told[0].rfind(bad.filename().string() + " could not be opened: ", 0), 0u) << told[0];
        EXPECT_FALSE(session().openFailure().empty());
    }

    // A file cut off halfway gives its picture as far as it decodes, and says it is damaged, at
    // every open.
    const std::string whole = writeTestJpeg(folder(), "whole.jpg", 320, 200);
    const fs::path cut = folder() / "cut.jpg";
    fs::copy_file(whole, cut);
    fs::resize_file(cut, fs::file_size(cut) / 2);
    for (int open = 0; open < 2; ++open) {
        told.clear();
        session().clearDocuments();
        session().openImages({cut.string()}, "");
        settle();
        ASSERT_EQ(told.size(), 1u) << "open " << open;
        EXPECT_EQ(told[0].rfind("cut.jpg is damaged and shown as far as it can be read: ", 0), 0u) << told[0];
        EXPECT_TRUE(session().openFailure().empty()) << "a picture was given";
    }

    told.clear();
    session().clearDocuments();
    session().openImages({writeTestJpeg(folder(), "fine.jpg")}, "");
    settle();
    EXPECT_TRUE(told.empty()) << told.front();
    EXPECT_TRUE(session().openFailure().empty());
}

// Bad input opens with the defaults: a file that is gone, an edit blob that is missing or not
// JSON, a catalog that is closed.
TEST_F(Session, OpeningWithAMissingOrUnreadableStoredEditGivesTheDefaults) {
    const auto blobOf = [](const std::string& path) {
        const std::optional<CatalogEntry> entry = testCatalog().findEntryByPath(path);
        for (const auto& item : fs::recursive_directory_iterator(paths::catalogDir())) {
            if (entry && item.path().stem() == entry->editBlobId) return item.path();
        }
        return fs::path{};
    };
    const auto withStoredEdit = [&](const std::string& name) {
        const std::string path = writeTestJpeg(folder(), name);
        EXPECT_TRUE(testCatalog().saveEntryEdit(testCatalog().insertEntry(path), bloomEdit()));
        EXPECT_FALSE(blobOf(path).empty());
        return path;
    };
    struct Case {
        const char* name;
        std::function<std::string()> prepare; // the path to open
    };
    const std::vector<Case> cases = {
        {"file deleted",
         [&] {
             const std::string path = writeTestJpeg(folder(), "gone.jpg");
             fs::remove(path);
             return path;
         }},
        {"blob missing",
         [&] {
             const std::string path = withStoredEdit("no-blob.jpg");
             fs::remove(blobOf(path));
             return path;
         }},
        {"blob not JSON",
         [&] {
             const std::string path = withStoredEdit("bad-blob.jpg");
             std::ofstream(blobOf(path), std::ios::trunc) << "{ not json";
             return path;
         }},
        {"catalog closed",
         [&] {
             const std::string path = withStoredEdit("closed.jpg");
             const fs::path notAFolder = folder() / "catalog-file";
             std::ofstream(notAFolder) << "x";
             static CatalogRepository closed(notAFolder.string());
             EXPECT_FALSE(closed.isOpen());
             SessionServices::install(sessionServicesOver([]() -> const CatalogRepository& { return closed; }));
             return path;
         }},
    };
    const SessionServiceHooks original =
        SessionServices::install(sessionServicesOver([]() -> const CatalogRepository& { return testCatalog(); }));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.prepare();
        session().clearDocuments();
        ASSERT_NO_THROW(session().openImages({path}, ""));
        ASSERT_TRUE(session().hasDocument());
        EXPECT_FALSE(current().hasStoredEdit);
        EXPECT_EQ(current().editSettings.state.bloom_options.impact.value,
                  State::defaults().bloom_options.impact.value);
        EXPECT_EQ(current().editSettings.state.film.profile.id, State::defaults().film.profile.id);
        settle();
    }
    SessionServices::install(original);
}

// Undo after a crop hands the renderer the opening crop again: the opening record has no change
// kind of its own, so the undone crop's kind decides.
TEST_F(Session, UndoingACropRestoresTheRenderersCrop) {
    session().openImages({writeTestJpeg(folder(), "i.jpg")}, "");
    const CropSettings opening = current().editSettings.crop;
    EXPECT_FALSE(history().canUndo());
    settle();
    advance(Ms(2000));
    session().setCropSettings(middleCrop(), {});
    settle();
    ASSERT_TRUE(current().renderer->editSettings().crop.enabled);
    probe->clear();
    published.clear();

    history().undo();

    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(published[0].change_kind, change_kind::crop);
    settle();
    const std::vector<StepId> steps = probe->steps();
    EXPECT_NE(std::find(steps.begin(), steps.end(), kCropStep), steps.end());
    EXPECT_EQ(current().renderer->editSettings().crop, opening);
}

// Stepping back over a film change films the restored state and decodes nothing (the raw
// settings are the record's already); stepping back over the raw change decodes again.
TEST_F(Session, UndoHandsTheRendererEverySectionTheRecordRestoresAndNoOther) {
    session().openImages({writeTestJpeg(folder(), "j.jpg")}, "");
    settle();
    advance(Ms(2000));
    LumRawSettings raw;
    raw.gain.value = 2.0f;
    session().setLumRawSettings(raw, true, true);
    advance(Ms(2000));
    session().setBloom(bloomOf(80.0f), true, true);
    settle();
    probe->clear();

    history().undo(); // back to the raw change

    settle();
    EditSettings rendered = current().renderer->editSettings();
    EXPECT_EQ(rendered.lum_raw.gain.value, 2.0f);
    EXPECT_EQ(rendered.state.bloom_options.impact.value, State::defaults().bloom_options.impact.value);
    EXPECT_EQ(firstStepNumber(probe->steps()), kFilmViewportStep.second);
    probe->clear();

    history().undo(); // back to the opening record

    settle();
    rendered = current().renderer->editSettings();
    EXPECT_EQ(rendered.lum_raw.gain.value, LumRawSettings{}.gain.value);
    EXPECT_EQ(firstStepNumber(probe->steps()), kDecodeStep.second);
}

// Meant for scripts/tsan-test too: renderers call back on their job threads while the GUI thread
// switches documents, and the session reads its documents only on the GUI thread.
TEST_F(Session, SwitchingDocumentsWhileRenderersCallBack) {
    session().openImages({writeTestJpeg(folder(), "k0.jpg", 320, 240), writeTestJpeg(folder(), "k1.jpg", 320, 240),
                          writeTestJpeg(folder(), "k2.jpg", 320, 240)},
                         "");
    int prepared = 0;
    auto sub = session().sourcePreparedSubject().subscribe([&](int index) {
        EXPECT_EQ(index, session().currentIndex());
        ++prepared;
    });
    for (int i = 1; i <= 24; ++i) {
        session().switchDocument(i % 3);
        session().setBloom(bloomOf(static_cast<float>(i)), true, true);
        pumpFor(Ms(i % 4 * 3));
    }
    settle();
    EXPECT_EQ(session().currentIndex(), 0);
    EXPECT_GT(prepared, 0);
    EXPECT_EQ(current().renderer->editSettings().state.bloom_options.impact.value, 24.0f);
}
