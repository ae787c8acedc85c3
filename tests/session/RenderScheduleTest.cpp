// What a job of the document renderer does next, as a table of situations: one reading of the
// inputs and where the job stands, and the step the decision names.
#include "session/RenderSchedule.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

using namespace lumivant;
using namespace lumivant::render_schedule;

namespace {

// Checks the schedule's pure decision function by handing it made-up readings, with no renderer,
// thread or real clock involved. A situation joins the inputs (State record, present time,
// viewport, kept and filming pictures) with a job at one moment of its life, and the loop at the
// end of the first test compares the step that comes back. Small builders make the inputs and
// jobs, and rows alter copies of a few shared readings. The second test checks the State record
// those readings rest on. Times are milliseconds on an axis starting 1,000,000 ms after the
// clock's zero, so negative offsets work and at(0) differs from an unset time.
Clock::time_point at(int ms) { return Clock::time_point(std::chrono::milliseconds(1'000'000 + ms)); }

// The record left by State inputs at these times (ms), one after another; the last `gestureSteps`
// of them made as steps of a pointer gesture.
StateInputs statesAt(const std::vector<int>& times, std::size_t gestureSteps = 0) {
    // Starts from an empty record and feeds each new one back in, so the number, last time and
    // previous commit come from the same function the decisions rely on and not from values
    // written by hand.
    StateInputs states;
    for (std::size_t i = 0; i < times.size(); ++i) {
        // The sum marks the tail: with three times and one gesture step, i = 2 gives 2 + 1 >= 3
        // and is marked, while i = 1 gives 2 >= 3 and is not. With 0 steps no index reaches the
        // size. Adding on the left avoids an unsigned subtraction, which would wrap if more steps
        // than times were asked for.
        states = withStateInput(states, at(times[i]), i + gestureSteps >= times.size());
    }
    return states;
}

struct Situation {
    // Printed when the row fails; the rows share one loop, so this sentence is what tells them
    // apart.
    std::string what;
    Inputs inputs;
    JobAt job;
    // A row that expects a wait gives the time too. Other rows name the step alone, and their time
    // is not compared.
    Decision expected;
};

// Viewport generation 5 is the last one asked for; State inputs numbered as they came.
Inputs reading(const std::vector<int>& stateTimes, int now) {
    Inputs inputs;
    // No gesture steps are marked here, so a reading built this way shows a drag through the
    // spacing of its times alone.
    inputs.states = statesAt(stateTimes);
    inputs.now = at(now);
    inputs.viewportGeneration = 5;
    // A rank reads: viewport generation, State number, full size or not, push number. This default
    // is a full-size picture of State 1. In a reading with one State it matches the last State,
    // yet the run is still filmed, because keptOfPreparedImage is not set. The rows about the full
    // decode clear it, since any kept picture lets the decode go on.
    inputs.kept = {5, 1, true, 1};
    return inputs;
}

// Takes the reading by value, so a row changes its own copy and the shared readings stay as they
// were for the rows after it. Without that, the order of the rows would matter.
template <class Change> Inputs with(Inputs inputs, Change change) {
    change(inputs);
    return inputs;
}

// The State number is 0 because a run that is starting has not taken its State yet: the decision
// has to use the last one in the record. That is why a run under way of {5, 3, true} stops this
// job when three States came, and one of {5, 2, true} does not.
JobAt viewportStarting() { return {Job::viewport, Moment::starting, {5, 0, true, 9}}; }
JobAt afterDrag(std::uint64_t generation = 5) { return {Job::runAfterDrag, Moment::starting, {generation, 0, true, 9}}; }
// Viewport generation 0 is below the 5 of the readings, yet a run of the last State is expected to
// go on: the whole frame does not depend on the viewport. Its State number counts while it films,
// where 2 gives way to a record of three States and 3 goes on.
JobAt wholeFrame(Moment moment, std::uint64_t state = 0) { return {Job::wholeFrame, moment, {0, state, true, 0}}; }
// Has no picture rank, since a decode makes no film picture. What counts is when it was asked:
// with now at 10, a decode asked at -990 has waited exactly 1000 ms and goes on, while one asked
// at 0 waits until 1000.
JobAt fullDecode(int askedMs) { return {Job::fullDecode, Moment::starting, {}, at(askedMs)}; }
// Sets the time from which the wait for the canvas is counted. At rest now is 200, so a frame
// asked at 150 waits until 1150, and one asked at -800 has used up its second exactly and is
// filmed. While a viewport run is filming the wait counts from now instead, giving 1200 even for
// the one asked at -800.
JobAt askedAt(JobAt job, int ms) {
    job.asked = at(ms);
    return job;
}
// A run under way has its State fixed: 3, the last one of the drag and rested readings, so in
// those rows the run is not behind the record.
JobAt filming(Job job, bool full) { return {job, Moment::filming, {5, 3, full, 9}}; }
// The job has ended its run and the question is what becomes of the picture. The rows show the
// order of comparison against the kept one: viewport generation first, then State, then full size
// over reduced, and the push number last, between two otherwise alike.
JobAt madePicture(PictureRank picture, Job job = Job::viewport) { return {job, Moment::filmed, picture}; }

// Rows follow a job's life: before its run, at a turn of it, and with the picture made. Each is
// judged alone, as no state passes from one row to the next.
TEST(RenderSchedule, EachSituationNamesTheJobsNextStep) {
    // The rows put the settle time at 120 ms after the last State: this drag rests at 80 + 120 =
    // 200, which is the time its waiting jobs are given.
    const Inputs drag = reading({0, 40, 80}, 100);          // three moves 40 ms apart, the last 20 ms ago
    // Now is exactly 200, the first moment that counts as rest, so these rows also hold the
    // boundary: a comparison that needed more than 120 ms would still see a drag here.
    const Inputs rested = reading({0, 40, 80}, 80 + 120);   // the same, once they rest
    // The last move is 10 ms old, well inside the settle time, so it is the gap of 300 ms before
    // it that makes this no drag. The row with moves 0 and 120 holds the edge of that rule.
    const Inputs slowMoves = reading({0, 300}, 310);        // two moves farther apart than the settle time
    // Also only 10 ms old, but with no earlier commit to measure a gap from, which is why it is
    // filmed at full size at once.
    const Inputs lone = reading({0}, 10);                   // one move after a long rest
    // Same times as the lone move; the gesture mark is the one difference, and it alone turns the
    // expected run from full size to reduced.
    const Inputs firstStep = with(lone, [](Inputs& i) { i.states = statesAt({0}, 1); }); // a drag's first step
    // When adding a row, choose the base reading for its State count as well as its timing: drag
    // and rested hold three States, slowMoves two, lone and firstStep one, and ranks in the row
    // are compared with that count.
    const Situation table[] = {
        // Before a viewport run: its size.
        {"a lone State is filmed at full size", lone, viewportStarting(), {Step::filmFull}},
        {"a drag's State is filmed reduced", drag, viewportStarting(), {Step::filmReduced}},
        {"a gesture's first step is filmed reduced, though no State came before it", firstStep, viewportStarting(),
         {Step::filmReduced}},
        {"a gesture step at rest is filmed at full size", with(firstStep, [](Inputs& i) { i.now = at(120); }),
         viewportStarting(), {Step::filmFull}},
        {"a click (its step and release one commit) is filmed at full size",
         with(lone, [](Inputs& i) {
             // The inner call records the step at 0 and the outer one the release 1 ms later,
             // without the gesture mark. statesAt cannot build this, because it marks inputs at
             // the end of the list and here the marked one comes first.
             i.states = withStateInput(withStateInput({}, at(0), true), at(1), false);
         }),
         viewportStarting(), {Step::filmFull}},
        {"a full-size run gives way to a gesture's first step waiting behind it",
         with(firstStep, [](Inputs& i) { i.requestWaits = true; }), filming(Job::viewport, true), {Step::giveWay}},
        {"a drag's third move 70 ms after the second is still a drag (the record is written whole)",
         reading({0, 70, 140}, 150), viewportStarting(), {Step::filmReduced}},
        {"two States of one commit are one move: a lone commit is filmed at full size", reading({0, 3}, 10),
         viewportStarting(), {Step::filmFull}},
        {"moves farther apart than the settle time are no drag", slowMoves, viewportStarting(), {Step::filmFull}},
        {"moves the settle time apart are no drag", reading({0, 120}, 130), viewportStarting(), {Step::filmFull}},
        {"once the States rest the run is full size", rested, viewportStarting(), {Step::filmFull}},
        {"a stopped renderer starts nothing", with(drag, [](Inputs& i) { i.stopped = true; }), viewportStarting(),
         {Step::giveWay}},

        // Before a viewport run: the same run is never filmed twice side by side (the prepared image's
        // own request and the view's for the same viewport).
        {"a full-size run that the other job films is not filmed again",
         with(rested, [](Inputs& i) { i.filming = {5, 3, true, 4}; }), viewportStarting(), {Step::giveWay}},
        {"a kept picture of the same run does not count when of the image prepared before",
         with(rested, [](Inputs& i) { i.kept = {5, 3, true, 4}; }), viewportStarting(), {Step::filmFull}},
        {"a kept full-size picture of the same run from the image held is not filmed again",
         with(rested, [](Inputs& i) { i.kept = {5, 3, true, 4}, i.keptOfPreparedImage = true; }), viewportStarting(),
         {Step::giveWay}},
        {"a kept reduced picture of it is filmed at full size",
         with(rested, [](Inputs& i) { i.kept = {5, 3, false, 4}, i.keptOfPreparedImage = true; }), viewportStarting(),
         {Step::filmFull}},
        {"a drag's reduced run waits while another job films one (side by side each takes half the machine)",
         with(drag, [](Inputs& i) { i.filming = {5, 2, false, 4}, i.filmingReduced = true; }), viewportStarting(),
         {Step::waitUntil, at(100) + kCanvasFirst}},
        {"and while the other films one of its own State",
         with(drag, [](Inputs& i) { i.filming = {5, 3, false, 4}, i.filmingReduced = true; }), viewportStarting(),
         {Step::waitUntil, at(100) + kCanvasFirst}},
        {"a drag's waiting run films once the other's ends, though the States never rest",
         with(drag, [](Inputs& i) { i.kept = {5, 2, false, 8}; }), viewportStarting(), {Step::filmReduced}},
        {"a drag's reduced run is filmed beside a full-size one, which gives way to it",
         with(drag, [](Inputs& i) { i.filming = {5, 2, true, 4}; }), viewportStarting(), {Step::filmReduced}},
        {"a full-size run is filmed beside a reduced one of its State",
         with(rested, [](Inputs& i) { i.filming = {5, 3, false, 4}, i.filmingReduced = true; }), viewportStarting(),
         {Step::filmFull}},
        {"a run of an older State is no repeat", with(rested, [](Inputs& i) { i.filming = {5, 2, true, 4}; }),
         viewportStarting(), {Step::filmFull}},
        {"nor one of another viewport", with(rested, [](Inputs& i) { i.filming = {4, 3, true, 4}; }),
         viewportStarting(), {Step::filmFull}},
        {"a run for a viewport older than the last asked for is not filmed",
         with(rested, [](Inputs& i) { i.viewportGeneration = 6; }), viewportStarting(), {Step::giveWay}},

        // The run owed after a drag.
        {"it waits until the States rest", drag, afterDrag(), {Step::waitUntil, at(80 + 120)}},
        {"a newer request takes its place", with(drag, [](Inputs& i) { i.requestWaits = true; }), afterDrag(),
         {Step::giveWay}},
        {"at rest a newer request still takes its place", with(rested, [](Inputs& i) { i.requestWaits = true; }),
         afterDrag(), {Step::giveWay}},
        {"at rest, over a reduced picture of the last State, it is claimed",
         with(rested, [](Inputs& i) { i.kept = {5, 3, false, 8}; }), afterDrag(), {Step::claimRunAfterDrag}},
        {"a full-size picture of an older State does not make it needless",
         with(rested, [](Inputs& i) { i.kept = {5, 2, true, 8}; }), afterDrag(), {Step::claimRunAfterDrag}},
        {"a full-size picture of the last State makes it needless",
         with(rested, [](Inputs& i) { i.kept = {5, 3, true, 8}; }), afterDrag(), {Step::giveWay}},
        {"a newer viewport's own run films it", with(rested, [](Inputs& i) { i.viewportGeneration = 6; }), afterDrag(),
         {Step::giveWay}},
        {"the other job of the drag claimed it already",
         with(rested, [](Inputs& i) { i.kept = {5, 3, false, 8}, i.claimed = {3, 5}; }), afterDrag(), {Step::giveWay}},
        {"a full-size run of the last State filmed by the other job makes it needless",
         with(rested, [](Inputs& i) { i.kept = {5, 3, false, 8}, i.filming = {5, 3, true, 4}; }), afterDrag(),
         {Step::giveWay}},
        {"one of an earlier State does not",
         with(rested, [](Inputs& i) { i.kept = {5, 3, false, 8}, i.filming = {5, 2, true, 4}; }), afterDrag(),
         {Step::claimRunAfterDrag}},
        {"nor a reduced one of the last State",
         with(rested, [](Inputs& i) { i.kept = {5, 3, false, 8}, i.filming = {5, 3, false, 4}; }), afterDrag(),
         {Step::claimRunAfterDrag}},
        {"a claim of an earlier State does not count",
         with(rested, [](Inputs& i) { i.kept = {5, 3, false, 8}, i.claimed = {2, 5}; }), afterDrag(),
         {Step::claimRunAfterDrag}},

        // The whole frame before its run.
        {"the whole frame waits until the States rest", drag, wholeFrame(Moment::starting),
         {Step::waitUntil, at(80 + 120)}},
        {"at rest the whole frame is filmed", rested, wholeFrame(Moment::starting), {Step::filmFull}},
        {"a newer request of the whole frame takes its place", with(rested, [](Inputs& i) { i.requestWaits = true; }),
         wholeFrame(Moment::starting), {Step::giveWay}},
        {"the whole frame waits for the canvas's own picture", with(rested, [](Inputs& i) { i.canvasOwed = true; }),
         askedAt(wholeFrame(Moment::starting), 150), {Step::waitUntil, at(150 + 1000)}},
        {"but not for longer than a second after it asked", with(rested, [](Inputs& i) { i.canvasOwed = true; }),
         askedAt(wholeFrame(Moment::starting), -800), {Step::filmFull}},
        {"a drag is waited for first, the canvas after it", with(drag, [](Inputs& i) { i.canvasOwed = true; }),
         askedAt(wholeFrame(Moment::starting), 90), {Step::waitUntil, at(80 + 120)}},
        {"the whole frame waits while a viewport film run is under way (its end asks for the frame again)",
         with(rested, [](Inputs& i) { i.canvasFilming = true; }), askedAt(wholeFrame(Moment::starting), -800),
         {Step::waitUntil, at(80 + 120 + 1000)}},

        // The full-size decode of a raw file opened at its reduced size: the canvas's film run of the
        // reduced image first (beside the decode it took four times as long).
        {"the full decode waits for the canvas's first film picture",
         with(lone, [](Inputs& i) { i.kept = {}; }), fullDecode(0), {Step::waitUntil, at(1000)}},
        {"while the canvas films on the device it waits past a second",
         with(lone, [](Inputs& i) { i.kept = {}, i.canvasOnDevice = true; }), fullDecode(-2000),
         {Step::waitUntil, at(10 + 1000)}},
        {"a canvas run that waits for the device's preparation holds it a second at most",
         with(lone, [](Inputs& i) { i.kept = {}, i.filming = {5, 1, true, 4}; }), fullDecode(-990), {Step::goOn}},
        {"no film run under way and none kept: it waits a second at most",
         with(lone, [](Inputs& i) { i.kept = {}; }), fullDecode(-990), {Step::goOn}},
        {"any film picture kept lets it decode (a drag's reduced one, of an older State)",
         with(drag, [](Inputs& i) { i.kept = {5, 1, false, 4}, i.canvasOnDevice = true; }), fullDecode(90),
         {Step::goOn}},
        {"a stopped renderer decodes nothing", with(lone, [](Inputs& i) { i.stopped = true; }), fullDecode(0),
         {Step::giveWay}},

        // At a turn of a film run.
        {"a full-size run gives way when a drag streams with a request waiting",
         with(drag, [](Inputs& i) { i.requestWaits = true; }), filming(Job::viewport, true), {Step::giveWay}},
        {"so does the run owed after a drag", with(drag, [](Inputs& i) { i.requestWaits = true; }),
         filming(Job::runAfterDrag, true), {Step::giveWay}},
        {"a full-size run with nothing waiting goes on", drag, filming(Job::viewport, true), {Step::goOn}},
        {"a full-size run goes on when the waiting request is no drag",
         with(slowMoves, [](Inputs& i) { i.requestWaits = true; }), filming(Job::viewport, true), {Step::goOn}},
        {"a reduced run always goes on to its picture", with(drag, [](Inputs& i) { i.requestWaits = true; }),
         filming(Job::viewport, false), {Step::goOn}},
        {"so does one of a move the drag has long passed: a drag faster than its runs still shows each",
         with(drag, [](Inputs& i) { i.requestWaits = true; }), {Job::viewport, Moment::filming, {5, 1, false, 9}},
         {Step::goOn}},
        {"a full-size run for a viewport older than the last asked for gives way",
         with(rested, [](Inputs& i) { i.viewportGeneration = 6; }), filming(Job::viewport, true), {Step::giveWay}},
        {"so does a reduced one", with(drag, [](Inputs& i) { i.viewportGeneration = 6; }),
         filming(Job::viewport, false), {Step::giveWay}},
        {"and the run owed after a drag", with(rested, [](Inputs& i) { i.viewportGeneration = 6; }),
         filming(Job::runAfterDrag, true), {Step::giveWay}},
        {"a run of the last viewport asked for goes on", rested, filming(Job::viewport, true), {Step::goOn}},
        {"a running renderer that stops ends the run", with(lone, [](Inputs& i) { i.stopped = true; }),
         filming(Job::viewport, false), {Step::giveWay}},
        {"the whole frame gives way to a newer State", rested, wholeFrame(Moment::filming, 2), {Step::giveWay}},
        {"the whole frame gives way to a newer request of its own",
         with(rested, [](Inputs& i) { i.requestWaits = true; }), wholeFrame(Moment::filming, 3), {Step::giveWay}},
        {"the whole frame of the last State goes on", rested, wholeFrame(Moment::filming, 3), {Step::goOn}},
        {"the whole frame gives way to a viewport film run rather than wait beside it with its images",
         with(rested, [](Inputs& i) { i.canvasFilming = true; }), wholeFrame(Moment::filming, 3), {Step::giveWay}},

        // The picture made. Kept: viewport 5, State 3.
        {"a reduced picture of the State whose full-size one is kept is dropped, though pushed later",
         with(rested, [](Inputs& i) { i.kept = {5, 3, true, 8}; }), madePicture({5, 3, false, 9}), {Step::drop}},
        {"a full-size picture of the State whose reduced one is kept replaces it, though pushed earlier",
         with(rested, [](Inputs& i) { i.kept = {5, 3, false, 9}; }), madePicture({5, 3, true, 8}), {Step::keep}},
        {"a reduced picture of a newer State is kept and asks for the run after the drag",
         with(drag, [](Inputs& i) { i.kept = {5, 2, true, 8}; }), madePicture({5, 3, false, 9}),
         {Step::keepAndAskRunAfterDrag}},
        {"a reduced picture of a move the drag has passed is kept: every run's end shows a picture",
         with(drag, [](Inputs& i) { i.kept = {5, 1, false, 8}; }), madePicture({5, 2, false, 9}),
         {Step::keepAndAskRunAfterDrag}},
        {"a picture of an older State is dropped", with(rested, [](Inputs& i) { i.kept = {5, 3, false, 8}; }),
         madePicture({5, 2, true, 9}), {Step::drop}},
        {"a picture for an older viewport is dropped, though of a newer State and pushed later",
         with(rested, [](Inputs& i) { i.kept = {6, 2, true, 8}; }), madePicture({5, 3, true, 9}), {Step::drop}},
        {"of two alike the later push is kept", with(rested, [](Inputs& i) { i.kept = {5, 3, true, 8}; }),
         madePicture({5, 3, true, 9}), {Step::keep}},
        {"the run owed after a drag keeps its full-size picture",
         with(rested, [](Inputs& i) { i.kept = {5, 3, false, 8}; }), madePicture({5, 3, true, 9}, Job::runAfterDrag),
         {Step::keep}},
    };
    // The checks are EXPECT and not ASSERT, so a failing row is reported and the rest of the table
    // still runs.
    for (const Situation& s : table) {
        const Decision decided = decide(s.inputs, s.job);
        EXPECT_EQ(decided.step, s.expected.step) << s.what;
        // Rows for other steps leave the expected time at its default, so comparing it there would
        // test a value that means nothing.
        if (s.expected.step == Step::waitUntil) {
            EXPECT_EQ(decided.until, s.expected.until) << s.what;
        }
    }
}

// The record each State input leaves: the time of the commit before the last stays with it
// (two States within kOneCommit are one commit).
TEST(RenderSchedule, EachStateInputLeavesItsNumberItsTimeAndThePreviousCommitsTime) {
    struct Row {
        // The inputs are given as times alone; the row's place in the list of times supplies the
        // State number.
        std::vector<int> times;
        StateInputs expected;
    };
    // The rows extend one sequence, so each shows what one more input changes. At 53 the gap is 3
    // ms: the number and last time move on, but the previous commit stays at 0. At 120 the gap is
    // 67 ms, a new commit, and the previous one becomes 53. The first row's unset time stands for
    // no earlier commit and cannot be mistaken for at(0).
    const Row rows[] = {
        {{0}, {1, at(0), Clock::time_point{}}},
        {{0, 50}, {2, at(50), at(0)}},
        {{0, 50, 53}, {3, at(53), at(0)}},        // the third is the second's commit
        {{0, 50, 53, 120}, {4, at(120), at(53)}}, // the next commit follows the last input of the one before
    };
    for (const Row& row : rows) {
        // Compares the whole record at once. The number of inputs is enough to name the row, as no
        // two rows have the same count.
        EXPECT_EQ(statesAt(row.times), row.expected) << row.times.size() << " inputs";
    }
}

} // namespace
