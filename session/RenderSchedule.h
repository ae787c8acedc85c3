#pragma once
// What a viewport, whole-frame or full-decode job of the document renderer does next, decided in
// one place: a pure function of one reading of the renderer's inputs (taken whole under its input
// lock, so no pair of values is ever read apart) and of where the job stands. The job asks before
// its film run (film reduced or full size, wait, give way, claim the run owed after a drag), at
// each turn of the run (go on or give way) and once it has its picture (keep it, keep it and ask
// for the run owed after the drag, or drop it); the full decode asks before it decodes.
//
//   const render_schedule::Decision next = render_schedule::decide(inputs, {Job::viewport, Moment::starting, ...});
//   if (next.step == Step::waitUntil) ... wait for news of the inputs until next.until, then ask again
//
// The rules: a viewport run for a viewport older than the last one asked for gives way, before and
// during its film run (the view shows no picture of it, and the run would hold one of the two
// viewport jobs and the device from the newer request: an undo across a crop waited behind both
// jobs filming the crop); a full-size viewport run that another job films already from the same
// prepared image (the prepared image's own request and the view's for the same viewport), or whose
// full-size picture of that image is held already, is not filmed twice;
// while State inputs stream (the last within kSettle of now, and a step of a pointer gesture or
// within kSettle of the commit before: a slider drag, from its first step on) a viewport run is
// reduced, and waits while another job films a reduced run, then films the State of that moment
// (side by side each took half the machine, and the drag's first picture came twice as late); a
// reduced run goes on to its picture however many States came since it began, and keeps it, so a
// drag whose moves come faster than its runs still shows a picture at each run's end;
// a reduced picture kept asks for one full-size
// run, which waits until the States rest, gives way to any newer request, and is taken on by one
// job only, for the last State and viewport, unless a full-size picture of those is kept or
// being filmed already (the job that waited for the drag's last reduced run films it at full size
// once the States rest).
// A full-size viewport run gives way once a drag streams behind it with a request waiting. The
// whole frame starts once the States rest and the canvas shows its picture (at most kCanvasFirst
// after it asked), and gives way to a newer request, a newer State or a viewport film run (which asks
// for it again when it ends: the frame would wait beside the canvas's runs holding its images, only
// to be run again). The full-size decode of a raw file opened at its reduced size starts once the
// canvas holds a film picture: while a viewport run films on the device, and otherwise at most
// kCanvasFirst after it asked, it waits (it takes every core for seconds, and the reduced image's
// film run beside it took four times as long; a run that waits for the device's preparation leaves
// the cores to the decode). Pictures are kept by their rank (PictureRank).
#include "session/PictureRank.h"

#include <chrono>
#include <cstdint>

namespace lumivant::render_schedule {

using Clock = std::chrono::steady_clock;

// States rest once none has come for this long.
inline constexpr std::chrono::milliseconds kSettle{120};
// The whole frame and the full-size decode wait at most this long for the canvas's picture.
inline constexpr std::chrono::milliseconds kCanvasFirst{1000};
// State inputs closer than this are one commit: the editing session and the editor view each hand
// the renderer every commit's State, within a turn of the event loop.
inline constexpr std::chrono::milliseconds kOneCommit{8};

// The State inputs as the last one left them; written whole, under the renderer's input lock.
struct StateInputs {
    std::uint64_t last = 0;          // the number of the last State input (from 1; 0: none yet)
    Clock::time_point lastAt{};      // when it came
    Clock::time_point previousAt{};  // when the commit before it came
    bool gestureStep = false;        // the last State was a step of a pointer gesture (GestureStep)

    friend bool operator==(const StateInputs&, const StateInputs&) = default;
};

// The record after one more State input at `at`, made as a step of a pointer gesture or not.
StateInputs withStateInput(const StateInputs& before, Clock::time_point at, bool gestureStep);

// The run owed after a drag that a job has taken on: the State and the viewport it films.
struct ClaimedRun {
    std::uint64_t state = 0;
    std::uint64_t generation = 0;

    friend bool operator==(const ClaimedRun&, const ClaimedRun&) = default;
};

// One reading of the renderer's inputs.
struct Inputs {
    Clock::time_point now{};
    StateInputs states;
    std::uint64_t viewportGeneration = 0; // of the last viewport asked for
    bool requestWaits = false;            // a newer request waits for the asking job's sequence
    bool stopped = false;
    PictureRank kept{0, 0, true, 0};      // the viewport's film picture held (request: its viewport's generation)
    bool keptOfPreparedImage = false;     // the picture held was filmed from the prepared image held
    // The viewport film run another job has begun from the prepared image held (request: its
    // viewport's generation; 0: none).
    PictureRank filming{0, 0, true, 0};
    // Another job films a reduced run (a drag's) from the prepared image held.
    bool filmingReduced = false;
    // A viewport film run holds a queue of the device: it does not wait for the device's preparation.
    bool canvasOnDevice = false;
    // A viewport film run is under way (from the decision that starts it to its end), of whatever
    // prepared image: it holds the machine until it ends.
    bool canvasFilming = false;
    ClaimedRun claimed;
    // The canvas is still owed its picture: the last viewport asked for was computed for an older
    // prepared image (the view is about to ask for the new one's), or no full-size film picture
    // of it and of the last State is kept yet.
    bool canvasOwed = false;
};

enum class Job {
    viewport,     // a viewport request: cut, pictures, film
    runAfterDrag, // the full-size run asked for behind a reduced one
    wholeFrame,   // the whole prepared frame's film run
    fullDecode,   // the full-size decode of a raw file opened at its reduced size
};

enum class Moment {
    starting, // before the film run
    filming,  // at a turn of the film run
    filmed,   // its picture is made
};

// Where the job stands. `run` is its film run: the viewport generation as request, the State it
// films (from `filming` on), whether full size, its push; for the whole frame only the State.
struct JobAt {
    Job job = Job::viewport;
    Moment moment = Moment::starting;
    PictureRank run{0, 0, true, 0};
    Clock::time_point asked{}; // when it first asked, before its film run
};

enum class Step {
    filmReduced,       // film at the reduced drag size
    filmFull,          // film at full size
    claimRunAfterDrag, // note the claim (Inputs::claimed) and film at full size
    waitUntil,         // wait for news of the inputs until `until`, then ask again
    giveWay,           // end without a film run (or stop the running one): newer work takes its place
    goOn,              // go on filming (the full decode: decode now)
    keep,              // keep the picture
    keepAndAskRunAfterDrag, // keep the reduced picture and ask for the full-size run behind it
    drop,              // drop the picture: a better one is held
};

struct Decision {
    Step step = Step::giveWay;
    Clock::time_point until{}; // for waitUntil

    friend bool operator==(const Decision&, const Decision&) = default;
};

// State inputs stream: the last within kSettle of now, and either a step of a pointer gesture or
// within kSettle of the commit before it.
bool streaming(const Inputs& inputs);
// No State input has come for kSettle.
bool atRest(const Inputs& inputs);

Decision decide(const Inputs& inputs, const JobAt& job);

} // namespace lumivant::render_schedule
