#include "gpu/LaunchPriority.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>

namespace lumivant::launch_priority {

namespace {
using Clock = std::chrono::steady_clock;

struct Gate {
    std::mutex mutex;
    std::condition_variable changed; // an interactive scope closed, or the test clock moved
    int interactive = 0;
    Clock::time_point quietAt{}; // the stretch of interactive runs ends then, unless one opens
    Clock::time_point turnAt{};  // the background's next turn within a stretch
    bool turnOut = false;        // a background thread launches the item of the turn it took
    Clock::time_point turnTaken{};
    std::optional<Clock::time_point> testNow;
    // For the test clock: background threads waiting in await_turn, and those of them that have
    // looked at the clock since it last moved.
    std::uint64_t clockMoves = 0;
    int waiting = 0;
    int waitingSeenMove = 0;
    std::condition_variable waiterChanged;

    Clock::time_point now() const { return testNow ? *testNow : Clock::now(); }
};

Gate& gate() {
    static Gate* instance = new Gate(); // launches may come from threads that outlive the statics
    return *instance;
}

// Whether a background thread may launch its next item now, from the gate as it stands (under its
// mutex): once the stretch of interactive runs is over, or when the background's one turn has come.
struct Turn {
    bool go = false;
    bool takesTurn = false;    // the one turn: no other thread has one until it comes back
    Clock::time_point until{}; // otherwise: look again then (or when told), or when told only
};

Turn background_turn(const Gate& g, Clock::time_point now) {
    if (g.interactive == 0 && now >= g.quietAt) return {true, false, {}};
    if (g.turnOut) return {false, false, g.interactive == 0 ? g.quietAt : Clock::time_point::max()};
    if (now >= g.turnAt) return {true, true, {}};
    return {false, false, g.interactive == 0 ? std::min(g.quietAt, g.turnAt) : g.turnAt};
}

thread_local bool t_holdsTurn = false;

// The item of the turn this thread took has ended: the canvas has the device to itself for
// kLongestYieldMs, or kCanvasShare times as long as the item took.
void give_back_turn(Gate& g) {
    if (!t_holdsTurn) return;
    t_holdsTurn = false;
    g.turnOut = false;
    const Clock::time_point now = g.now();
    const Clock::duration own = std::max<Clock::duration>(std::chrono::milliseconds(kLongestYieldMs),
                                                          kCanvasShare * (now - g.turnTaken));
    g.turnAt = std::max(g.turnAt, now + own);
    g.changed.notify_all();
}

thread_local bool t_background = false;
// The innermost scope's test with a stale test, if any.
thread_local InteractiveScope::Test* t_test = nullptr;

// Asks the innermost scope's test (with no lock held: it reads its owner's inputs); once it has
// answered true the scope stays superseded.
bool stale_now() {
    if (t_test != nullptr && !t_test->superseded && t_test->stale()) {
        t_test->superseded = true;
    }
    return t_test != nullptr && t_test->superseded;
}

// Until this thread may launch, or its run turns stale: an interactive run that opens wakes the
// waiting threads to ask their tests again (the canvas's run may be what makes a waiting run stale,
// whose images would otherwise stay beside the canvas's until the background's turn).
void wait_for_background_turn() {
    Gate& g = gate();
    std::unique_lock lock(g.mutex);
    give_back_turn(g);
    for (;;) {
        const Clock::time_point now = g.now();
        const Turn turn = background_turn(g, now);
        if (turn.go) {
            if (turn.takesTurn) {
                g.turnOut = true;
                g.turnTaken = now;
                t_holdsTurn = true;
            }
            return;
        }
        const std::uint64_t seen = g.clockMoves;
        ++g.waiting;
        ++g.waitingSeenMove;
        g.waiterChanged.notify_all();
        if (g.testNow || turn.until == Clock::time_point::max()) {
            g.changed.wait(lock);
        } else {
            g.changed.wait_until(lock, turn.until);
        }
        --g.waiting;
        if (g.clockMoves == seen) --g.waitingSeenMove;
        lock.unlock();
        const bool stale = stale_now();
        lock.lock();
        if (stale) return;
    }
}
} // namespace

InteractiveScope::InteractiveScope() : InteractiveScope(std::function<bool()>()) {}

InteractiveScope::InteractiveScope(std::function<bool()> superseded)
    : test_{std::move(superseded)}, previous_(t_test) {
    if (test_.stale) {
        t_test = &test_;
    }
    Gate& g = gate();
    std::lock_guard lock(g.mutex);
    const Clock::time_point now = g.now();
    // A new stretch: the background's turn comes kLongestYieldMs into it. A scope that opens
    // within kQuietMs of the last one's end goes on with that one's stretch.
    if (g.interactive++ == 0 && now >= g.quietAt) {
        g.turnAt = now + std::chrono::milliseconds(kLongestYieldMs);
    }
    g.changed.notify_all(); // waiting background runs ask whether this run made them stale
}

InteractiveScope::~InteractiveScope() {
    t_test = previous_;
    Gate& g = gate();
    std::lock_guard lock(g.mutex);
    if (--g.interactive == 0) {
        g.quietAt = g.now() + std::chrono::milliseconds(kQuietMs);
        g.changed.notify_all();
    }
}

BackgroundScope::BackgroundScope() : BackgroundScope(std::function<bool()>()) {}

BackgroundScope::BackgroundScope(std::function<bool()> superseded)
    : outer_(!t_background), test_{std::move(superseded)}, previous_(t_test) {
    t_background = true;
    if (test_.stale) {
        t_test = &test_;
    }
}

BackgroundScope::~BackgroundScope() {
    t_test = previous_;
    if (outer_) {
        t_background = false;
        std::lock_guard lock(gate().mutex);
        give_back_turn(gate());
    }
}

namespace {
struct FilmTurn {
    std::mutex mutex;
    std::condition_variable free;
    bool taken = false;
    int waiters = 0;
};

FilmTurn& film_turn() {
    static FilmTurn* instance = new FilmTurn(); // runs may come from threads that outlive the statics
    return *instance;
}

thread_local int t_filmTurns = 0;
} // namespace

BackgroundFilmTurn::BackgroundFilmTurn() {
    if (t_filmTurns++ > 0) return;
    FilmTurn& turn = film_turn();
    std::unique_lock lock(turn.mutex);
    ++turn.waiters;
    turn.free.wait(lock, [&] { return !turn.taken; });
    --turn.waiters;
    turn.taken = true;
}

BackgroundFilmTurn::~BackgroundFilmTurn() {
    if (--t_filmTurns > 0) return;
    FilmTurn& turn = film_turn();
    {
        std::lock_guard lock(turn.mutex);
        turn.taken = false;
    }
    turn.free.notify_one();
}

int background_film_waiters() {
    FilmTurn& turn = film_turn();
    std::lock_guard lock(turn.mutex);
    return turn.waiters;
}

bool is_background_thread() { return t_background; }

bool interactive_open() {
    std::lock_guard lock(gate().mutex);
    return gate().interactive > 0;
}

bool await_turn() {
    // A stale background run ends at once: waiting out the canvas's work first would keep its
    // images (a whole frame's) beside the canvas runs it waits for.
    if (t_background && stale_now()) {
        return false;
    }
    if (t_background) {
        wait_for_background_turn();
    }
    return !stale_now();
}

bool superseded() { return t_test != nullptr && t_test->superseded; }

TestClock::TestClock() {
    Gate& g = gate();
    std::lock_guard lock(g.mutex);
    const Clock::time_point now = Clock::now();
    g.testNow = now;
    g.quietAt = std::min(g.quietAt, now);
    g.turnAt = std::min(g.turnAt, now);
}

TestClock::~TestClock() {
    Gate& g = gate();
    std::lock_guard lock(g.mutex);
    g.testNow.reset();
    // Times of the test clock may lie ahead of the steady clock.
    const Clock::time_point now = Clock::now();
    g.quietAt = std::min(g.quietAt, now);
    g.turnAt = std::min(g.turnAt, now);
    g.changed.notify_all();
}

void TestClock::advance(std::chrono::milliseconds by) {
    Gate& g = gate();
    std::lock_guard lock(g.mutex);
    *g.testNow += by;
    ++g.clockMoves;
    g.waitingSeenMove = 0;
    g.changed.notify_all();
}

bool TestClock::awaitWaiting(int threads, std::chrono::seconds limit) {
    Gate& g = gate();
    std::unique_lock lock(g.mutex);
    return g.waiterChanged.wait_for(lock, limit,
                                    [&] { return g.waiting == threads && g.waitingSeenMove == threads; });
}

} // namespace lumivant::launch_priority
