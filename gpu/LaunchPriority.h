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
namespace lumivant::launch_priority {

class InteractiveScope {
public:
    InteractiveScope();
    ~InteractiveScope();
    InteractiveScope(const InteractiveScope&) = delete;
    InteractiveScope& operator=(const InteractiveScope&) = delete;
};

class BackgroundScope {
public:
    BackgroundScope();
    ~BackgroundScope();
    BackgroundScope(const BackgroundScope&) = delete;
    BackgroundScope& operator=(const BackgroundScope&) = delete;

private:
    bool outer_;
};

// True on a thread inside a BackgroundScope.
bool is_background_thread();
inline constexpr int kLongestYieldMs = 500;

// On a background thread: blocks while an interactive scope is open, at most kLongestYieldMs.
// Elsewhere: returns at once. Call it only where the thread holds no lock.
void await_turn();

} // namespace lumivant::launch_priority
