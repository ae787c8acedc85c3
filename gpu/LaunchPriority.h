#pragma once
// Interactive runs go first on a shared device. A CPU device (PoCL) runs the commands of all queues
// in the order they were enqueued, so a large background run (the editor's full frame) queued
// ahead of the picture the user is waiting for would delay it by its whole length. While an
// interactive scope is open anywhere in the process, a background thread's filter waits before
// each of its items (where it holds no lock); and a background thread waits for each of its
// kernels to finish, so that at most one of its kernels is ever ahead of an interactive one. A
// wait never lasts longer than kLongestYieldMs: a background run must not stall for good behind
// interactive runs that come one after another.
//
//   { launch_priority::InteractiveScope interactive; viewportRun(); }      // any thread
//   { launch_priority::BackgroundScope background; fullFrameRun(); }      // marks this thread
//
// A run that newer inputs have made stale can end early: its scope's test is asked at each
// await_turn, and once it answers true the scope is superseded for good and await_turn answers
// false; the run ends there (a filter returns before its next item) and its owner asks its scope.
// Between the items of a filter no lock is held and, on a background thread, no kernel of the run
// is still queued.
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

// True on a thread inside a BackgroundScope.
bool is_background_thread();
inline constexpr int kLongestYieldMs = 500;

// On a background thread: blocks while an interactive scope is open, at most kLongestYieldMs.
// Then, on any thread, false when the innermost scope with a test is superseded (its test says so
// now or said so before): the run ends here. Call it only where the thread holds no lock.
[[nodiscard]] bool await_turn();
// The innermost scope with a test on this thread is superseded: a run that ended early tells
// nothing of its own.
bool superseded();
// An interactive scope is open somewhere in the process: background launches wait.
bool interactive_open();

} // namespace lumivant::launch_priority
