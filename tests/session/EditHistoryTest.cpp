// The undo history over the current document's records: the save interval with its pending
// record, the redo tail, trimming, the refusals, and what an undo publishes. The clock moves
// only when a test advances it.
#include "SessionTestSupport.h"
#include "support/ConsoleCapture.h"

using namespace lumivant;
using namespace lumivant::test;

namespace {

// Each test starts with one opened document whose opening state is already record 0, so the first
// saved change becomes record 1 and makes the count 2.
class History : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        session().openImages({writeTestJpeg(folder(), "history.jpg")}, "");
    }

    // A film change whose bloom impact tells the records apart.
    static void change(float impact) {
        // Starts from a copy of the present bloom options, so that nothing but the impact differs
        // between two records.
        states::Bloom bloom = current().editSettings.state.bloom_options;
        bloom.impact.value = impact;
        session().setBloom(bloom, true, true);
    }
    static float impactAt(int record) { return current().historyRecords.at(record).state.bloom_options.impact.value; }
    static float presentImpact() { return current().editSettings.state.bloom_options.impact.value; }
    static CropSettings crop(double rotation) {
        CropSettings crop;
        crop.enabled = true;
        crop.rotation = rotation;
        return crop;
    }
    static int recordCount() { return static_cast<int>(current().historyRecords.size()); }

    // One saved record per call: each comes a full interval after the last.
    void savedChange(float impact) {
        // The interval is 1000 ms, so 1001 puts the change past it and it is saved at once. The
        // advance must come before the change: afterwards the clock stands at the moment of the
        // save, and a following change without a long advance falls within the new interval.
        advance(Ms(1001));
        change(impact);
    }
};

// The ten changes end 500 ms after the saved one, so each replaces the pending record and only the
// last, 11, survives.
TEST_F(History, ChangesWithinTheIntervalWaitAsOnePendingRecordThatUndoSavesFirst) {
    savedChange(1.0f);
    ASSERT_EQ(recordCount(), 2);
    for (int i = 2; i <= 11; ++i) { // ten changes within 500 ms
        advance(Ms(50));
        change(static_cast<float>(i));
    }
    EXPECT_EQ(recordCount(), 2);
    EXPECT_TRUE(history().hasPending());

    // The undo first saves the pending 11 as record 2, then steps from 2 to 1. Without that save
    // it would step from 1 to 0, and the latest state could not be redone.
    history().undo();

    EXPECT_FALSE(history().hasPending());
    ASSERT_EQ(recordCount(), 3);
    EXPECT_EQ(impactAt(2), 11.0f);
    EXPECT_EQ(current().historyIndex, 1);
    EXPECT_EQ(presentImpact(), 1.0f);
    EXPECT_TRUE(history().canRedo());
}

// One record can stand for several merged changes: it takes the newest settings, but the change
// kind that restarts earliest among them.
TEST_F(History, AChangeAfterTheIntervalIsSavedAndDropsThePendingOneKeepingItsEarlierRestart) {
    advance(Ms(1001));
    session().setCropSettings(crop(0.0), {}); // saved (kind 2)
    advance(Ms(100));
    session().setCropSettings(crop(2.0), {}); // pending, kind 2
    // Comes at the same clock time as the crop before it, so it joins the pending record. A film
    // change alone would restart later than a crop, so taking over its kind would lose the
    // rotation's restart.
    change(5.0f);                                                                   // pending, kind 2 kept
    EXPECT_TRUE(history().hasPending());
    advance(Ms(1000));
    // Now 1100 ms have passed since the saved crop, so this change is saved directly. The pending
    // state with impact 5 gets no record of its own, which leaves the opening state, the first
    // crop and this one.
    change(6.0f);

    EXPECT_FALSE(history().hasPending());
    ASSERT_EQ(recordCount(), 3);
    EXPECT_EQ(impactAt(2), 6.0f);
    EXPECT_EQ(current().historyRecords[2].crop.rotation, 2.0);
    EXPECT_EQ(current().historyRecords[2].change_kind, change_kind::crop) << "the merged changes restart at the crop";
    EXPECT_FALSE(current().historyRecords[2].suppress_refresh) << "records keep no request flag";
}

// Four records with the index at 3; two undos bring it to 1. The new change cuts off records 2 and
// 3 and goes in at 2, so the count falls from four to three.
TEST_F(History, ANewChangeAfterUndoingErasesTheRedoTail) {
    for (float impact : {1.0f, 2.0f, 3.0f}) savedChange(impact);
    history().undo();
    history().undo();
    EXPECT_EQ(current().historyIndex, 1);
    EXPECT_TRUE(history().canRedo());

    savedChange(9.0f);

    ASSERT_EQ(recordCount(), 3);
    EXPECT_EQ(impactAt(2), 9.0f);
    EXPECT_EQ(current().historyIndex, 2);
    EXPECT_FALSE(history().canRedo());
}

// The opening state and five changes would make six records. With a limit of 3 the oldest three
// go, leaving impacts 3, 4 and 5, and the index has to move with them to stay on the newest, at 2.
TEST_F(History, TrimmingKeepsTheNewestRecords) {
    history().configure({.saveIntervalMs = 1000, .maxHistorySize = 3, .enabled = true});
    for (float impact : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f}) savedChange(impact);
    ASSERT_EQ(recordCount(), 3);
    EXPECT_EQ(impactAt(0), 3.0f);
    EXPECT_EQ(impactAt(2), 5.0f);
    EXPECT_EQ(current().historyIndex, 2);

    history().configure({.saveIntervalMs = 1000, .maxHistorySize = 0, .enabled = true});
    savedChange(6.0f);
    ASSERT_EQ(recordCount(), 1) << "a size of 0 keeps one record";
    EXPECT_EQ(impactAt(0), 6.0f);
}

TEST_F(History, AnUndoneRecordIsPublishedForEveryToolAndNotRecordedAgain) {
    savedChange(1.0f);
    savedChange(2.0f);
    // Clears what the two changes published, so the counts below belong to the undo and redo
    // alone.
    published.clear();
    int uiPublications = 0;
    auto sub = UIStateStore::instance().uiStateSubject().subscribe([&](const UIState&) { ++uiPublications; });

    history().undo();

    ASSERT_EQ(published.size(), 1u);
    EXPECT_TRUE(published[0].from_history);
    EXPECT_FALSE(published[0].suppress_refresh);
    EXPECT_EQ(published[0].state.bloom_options.impact.value, 1.0f);
    EXPECT_EQ(published[0].change_kind, change_kind::film_state);
    EXPECT_EQ(uiPublications, 1) << "the command states follow";
    // Still the opening state and the two changes: publishing the undone settings must neither add
    // a record nor leave a pending one, or the redo below would have lost its tail.
    EXPECT_EQ(recordCount(), 3);
    EXPECT_FALSE(history().hasPending());
    EXPECT_TRUE(current().modified);

    history().redo();
    ASSERT_EQ(published.size(), 2u);
    EXPECT_EQ(published[1].state.bloom_options.impact.value, 2.0f);
    EXPECT_EQ(current().historyIndex, 2);
    settle();
}

// An undo restarts at the earliest section that differs: back to a crop record over a film
// change only the film state, and back over the crop the crop.
TEST_F(History, UndoingRestartsAtTheEarliestSectionThatDiffers) {
    // The records become 0 opened, 1 crop, 2 film change. The first undo goes from 2 to 1, which
    // differ in the film state only; the second goes from 1 to 0, where the crop differs.
    advance(Ms(1001));
    session().setCropSettings(crop(4.0), {});
    savedChange(3.0f);
    published.clear();
    history().undo();
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(published[0].change_kind, change_kind::film_state);
    history().undo();
    ASSERT_EQ(published.size(), 2u);
    EXPECT_EQ(published[1].change_kind, change_kind::crop);
    settle();
}

TEST_F(History, WhileDisabledNothingIsRecordedAndNothingCanBeUndone) {
    savedChange(1.0f);
    // Two records exist and the index is at 1, so an undo would be possible if the history were
    // enabled. The next change would otherwise be saved, and the one 10 ms after it would be left
    // pending; both paths are covered.
    history().configure({.saveIntervalMs = 1000, .maxHistorySize = 100, .enabled = false});
    savedChange(2.0f);
    advance(Ms(10));
    change(3.0f);
    EXPECT_EQ(recordCount(), 2);
    EXPECT_FALSE(history().hasPending());
    EXPECT_FALSE(history().canUndo());
    EXPECT_FALSE(history().canRedo());
}

// Every refusal is one log line and leaves the records, the index and the document as they were.
TEST_F(History, EachRefusalIsLoggedAndChangesNothing) {
    // A case is arranged first and acted on second; only the act runs under the console capture,
    // and its output must contain the line.
    struct Case {
        const char* line;
        std::function<void()> arrange;
        std::function<void()> act;
    };
    const auto disable = [] { history().configure({.saveIntervalMs = 1000, .maxHistorySize = 100, .enabled = false}); };
    const auto noDocument = [] { session().clearDocuments(); };
    const auto emptyList = [] {
        current().historyRecords.clear();
        current().historyIndex = 0;
    };
    const auto undo = [] { history().undo(); };
    const auto redo = [] { history().redo(); };
    const std::vector<Case> cases = {
        {"WARNING [Undo] Undo system is disabled", disable, undo},
        {"WARNING [Undo] Undo system is disabled", disable, redo},
        {"*ERROR* [Undo] Invalid record list on undo", noDocument, undo},
        {"*ERROR* [Undo] Invalid record list on redo", noDocument, redo},
        {"*ERROR* [Undo] Cannot undo - history is empty", emptyList, undo},
        {"*ERROR* [Undo] Cannot redo - history is empty", emptyList, redo},
        {"*ERROR* [Undo] Cannot undo - already at oldest state", [] {}, undo},
        {"*ERROR* [Undo] Cannot redo - already at newest state", [this] { savedChange(1.0f); }, redo},
        {"*ERROR* [Undo] Invalid record list on saving state", noDocument,
         [this] {
             // Past the interval, so that the call reaches the saving of a record instead of
             // leaving the change pending. It goes to the history directly, as there is no
             // document left to edit.
             advance(Ms(1001));
             history().recordChange(EditSettings{});
         }},
    };
    // A copy, because the document that owns the path is closed at the start of each case.
    const std::string path = current().path;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        session().clearDocuments();
        session().openImages({path}, "");
        // An earlier case may have disabled the history, and that setting outlives the document.
        // The default settings have to be enabled, or the later cases would meet the disabled
        // warning instead of their own line.
        history().configure(UndoSettings{});
        c.arrange();
        // Taken after the arranging, which may itself add a record. The -1 only fills in when no
        // document is open; it is not compared then.
        const int records = session().hasDocument() ? recordCount() : -1;
        const int index = session().hasDocument() ? current().historyIndex : -1;
        const float impact = session().hasDocument() ? presentImpact() : 0.0f;
        // The arranging may publish too, as the saved change before the redo case does, so the
        // list is emptied just before the act.
        published.clear();
        ConsoleCapture console;
        c.act();
        EXPECT_NE(console.text().find(c.line), std::string::npos) << console.text();
        EXPECT_TRUE(published.empty());
        if (session().hasDocument()) {
            EXPECT_EQ(recordCount(), records);
            EXPECT_EQ(current().historyIndex, index);
            EXPECT_EQ(presentImpact(), impact);
        }
    }
}

// The bound belongs to the saved side: at 999 ms the change waits, at 1000 ms it is saved.
TEST_F(History, TheSaveIntervalOfASecondEndsExactlyAtOneThousandMilliseconds) {
    struct Case {
        int elapsedMs;
        bool saved;
    };
    for (const Case c : {Case{999, false}, Case{1000, true}}) {
        SCOPED_TRACE(c.elapsedMs);
        savedChange(1.0f);
        // Read after the saved change, which starts a fresh interval and drops the pending record
        // left by the 999 ms case. The second case therefore counts from 3 to 4.
        const int before = recordCount();
        advance(Ms(c.elapsedMs));
        change(2.0f);
        EXPECT_EQ(recordCount(), before + (c.saved ? 1 : 0));
        EXPECT_EQ(history().hasPending(), !c.saved);
    }
}

// What the file tells on opening is no step of the history: the profile name the loader finds
// reaches the records made before the file was read (undo never changes it), and the crop's own
// proportions stored unrecorded leave the records and the redo tail as they were.
TEST_F(History, WhatTheFileTellsOnOpeningIsNoStep) {
    settle();
    // The profile name arrives only once the loader has read the file, so the test waits up to a
    // minute for it; the assertion below ends the test if the wait ran out.
    pumpUntil([] { return !current().editSettings.source.icc_profile.empty(); }, Ms(60'000));
    const std::string named = current().editSettings.source.icc_profile;
    ASSERT_FALSE(named.empty()) << "the loader named no profile";
    // Record 0 was made on opening, before the name was known. Had it kept the empty name, the
    // undo below would bring that back.
    EXPECT_EQ(current().historyRecords.at(0).source.icc_profile, named);

    savedChange(1.0f);
    history().undo();
    ASSERT_TRUE(history().canRedo());
    EXPECT_EQ(current().editSettings.source.icc_profile, named) << "undo changed the file's profile";
    // Well past the interval, so a recorded change would be saved at once and not merely wait.
    advance(Ms(2000));
    CropSettings own = current().editSettings.crop;
    own.proportion_x = 640.0f;
    own.proportion_y = 480.0f;
    session().setCropSettings(own, CropSetFlags{.suppressRefresh = true, .record = false});
    // Brings out a record that might have been left pending, so that it would show in the checks
    // below.
    history().flushPending();
    EXPECT_EQ(recordCount(), 2);
    // The count alone cannot tell: with the index at 0, a recorded change would erase record 1 and
    // take its place, leaving two records again. Only the lost redo would show it.
    EXPECT_TRUE(history().canRedo()) << "the stored proportions erased the redo tail";
}

} // namespace
