#pragma once
// Interactive runs go first on a shared device. A CPU device (PoCL) runs the commands of all queues
// in the order they were enqueued, so a large background run (the editor's full frame, a preset's
// thumbnail, the histogram) queued ahead of the picture the user is waiting for would delay it by
// its whole length. While an interactive scope is open anywhere in the process, and for kQuietMs
// after the last one closes (the canvas's next job is often asked for right after its last one
// ends), a background thread's filter waits before each of its items (where it holds no lock); and
// a background thread waits for each of its kernels to finish, so that at most one of its kernels
// is ever ahead of an interactive one.
//
// Background work never stalls for good behind interactive runs that come one after another: the
// background as a whole, not each of its threads, gets one turn (one item) kLongestYieldMs into
// such a stretch, and the next once the canvas has had the device to itself again for
// kLongestYieldMs, or kCanvasShare times as long as that item took. However many thumbnails
// wait, they take at most a fifth of a long stretch from the canvas, and nothing from a short one.
//
//   { launch_priority::InteractiveScope interactive; viewportRun(); }      // any thread
//   { launch_priority::BackgroundScope background; fullFrameRun(); }      // marks this thread
//
// A run that newer inputs have made stale can end early: its scope's test is asked at each
// await_turn, and once it answers true the scope is superseded for good and await_turn answers
// false; the run ends there (a filter returns before its next item) and its owner asks its scope.
// A background run is asked before it waits for its turn too, so a stale one never waits, and
// again whenever an interactive run opens while it waits (that run may be what made it stale).
// Between the items of a filter no lock is held and, on a background thread, no kernel of the run
// is still queued.
#include <chrono>
#include <functional>

namespace lumivant::launch_priority {

class InteractiveScope {
public:
    InteractiveScope();
    // `superseded` is asked at each await_turn on this thread while the scope is open: an
    // interactive run that newer inputs have made stale (a full-size picture when a slider drag
    // begins) ends early too.
    explicit InteractiveScope(std::function<bool()> superseded);
    ~InteractiveScope();
    InteractiveScope(const InteractiveScope&) = delete;
    InteractiveScope& operator=(const InteractiveScope&) = delete;
    // Its test answered true at an await_turn: the run ended early.
    bool superseded() const { return test_.superseded; }

    struct Test {
        std::function<bool()> stale;
        bool superseded = false;
    };

private:
    Test test_;
    Test* previous_;
};

class BackgroundScope {
public:
    BackgroundScope();
    // `superseded` is asked at each await_turn on this thread while the scope is open.
    explicit BackgroundScope(std::function<bool()> superseded);
    ~BackgroundScope();
    BackgroundScope(const BackgroundScope&) = delete;
    BackgroundScope& operator=(const BackgroundScope&) = delete;
    // Its test answered true at an await_turn: the run ended early.
    bool superseded() const { return test_.superseded; }

private:
    bool outer_;
    InteractiveScope::Test test_;
    InteractiveScope::Test* previous_;
};

// One background film run at a time in the process: the whole frame, the histogram's count and each
// preset thumbnail hold intermediates and host images as large as their pictures; side by side
// their memory adds up, one after another it does not, and on a shared device they finish no
// sooner together. Taken before the run's queue and its images, let go when its picture is made;
// the thread that holds it may take it again (nested runs).
//
//   { const launch_priority::BackgroundFilmTurn film; wholeFrameRun(); }
class BackgroundFilmTurn {
public:
    BackgroundFilmTurn();
    ~BackgroundFilmTurn();
    BackgroundFilmTurn(const BackgroundFilmTurn&) = delete;
    BackgroundFilmTurn& operator=(const BackgroundFilmTurn&) = delete;
};
// For tests: the threads now waiting for the background film turn.
int background_film_waiters();

// True on a thread inside a BackgroundScope.
bool is_background_thread();
// The background's one turn comes this long into a stretch of interactive runs, and again this
// long after it was taken.
inline constexpr int kLongestYieldMs = 1000;
// Between two background turns the canvas has at least this many times the last one's length.
inline constexpr int kCanvasShare = 4;
// A stretch of interactive runs goes on while no interactive scope has been open for this long.
inline constexpr int kQuietMs = 40;

// On a background thread: blocks while a stretch of interactive runs goes on, until it ends or
// this thread takes the background's turn. Then, on any thread, false when the innermost scope
// with a test is superseded (its test says so now or said so before): the run ends here. Call it
// only where the thread holds no lock.
[[nodiscard]] bool await_turn();
// The innermost scope with a test on this thread is superseded: a run that ended early tells
// nothing of its own.
bool superseded();
// An interactive scope is open somewhere in the process: background launches wait.
bool interactive_open();

// For tests: while one exists, the gate reads this clock, which moves only when told, instead of
// the steady clock. One at a time.
class TestClock {
public:
    TestClock();
    ~TestClock();
    TestClock(const TestClock&) = delete;
    TestClock& operator=(const TestClock&) = delete;
    void advance(std::chrono::milliseconds by);
    // Blocks until `threads` background threads wait in await_turn, each having looked at the
    // clock since it last moved: what passes at this time has passed. False when they have not
    // within `limit` (they launch freely).
    bool awaitWaiting(int threads, std::chrono::seconds limit = std::chrono::seconds(30));
};

} // namespace lumivant::launch_priority
