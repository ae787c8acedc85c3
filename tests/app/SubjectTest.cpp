/*
 * Checks whom a published value reaches, in what order, and when a subscription ends. The tests
 * subscribe lambdas that write into locals, publish with onNext and compare what was recorded. A
 * subscription lives as long as the Disposable that subscribe returns, so the tests hold these in
 * variables, and leaving a scope ends them. The later tests publish from several threads and
 * remove observers by the thousand.
 */
#include "app/Subject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace lumivant;

namespace {
std::string label(const char* name, int value) {
    std::ostringstream out;
    out << name << value;
    return out.str();
}
} // namespace

TEST(PublishSubject, DeliversInSubscriptionOrderOnlyToCurrentObservers) {
    rx::PublishSubject<int> subject;
    std::vector<std::string> seen;
    subject.onNext(1); // nobody listens; nothing is kept
    // The result must be kept: a discarded disposable would end the subscription at once. Here a
    // hears only 2, b hears 2 and 3.
    auto a = subject.subscribe([&](int v) { seen.push_back(label("a", v)); });
    auto b = subject.subscribe([&](int v) { seen.push_back(label("b", v)); });
    subject.onNext(2);
    a.dispose();
    subject.onNext(3);
    EXPECT_EQ(seen, (std::vector<std::string>{"a2", "b2", "b3"}));
    EXPECT_EQ(subject.observerCount(), 1u);
}

TEST(PublishSubject, SubscriptionEndsWithItsDisposable) {
    rx::PublishSubject<int> subject;
    int calls = 0;
    {
        auto d = subject.subscribe([&](int) { ++calls; });
        subject.onNext(0);
        // At the end of the block both moved and the emptied d are destroyed, yet the subscription
        // is detached just once.
        rx::Disposable moved = std::move(d);
        subject.onNext(0); // the move keeps the subscription
        EXPECT_FALSE(moved.isDisposed());
    }
    subject.onNext(0);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(subject.observerCount(), 0u);
}

TEST(PublishSubject, ChangesDuringDeliveryTakeEffectFromTheNextValue) {
    rx::PublishSubject<int> subject;
    std::vector<std::string> seen;
    // Declared ahead of the lambdas that capture them by reference. self is already assigned when
    // its lambda first runs, because subscribing to this kind of subject delivers nothing.
    rx::Disposable self, victim, late;
    self = subject.subscribe([&](int v) {
        seen.push_back(label("self", v));
        self.dispose(); // disposes itself while its own function runs
        victim.dispose(); // and an observer later in this delivery
        // The captures are still used after self.dispose(), so the subject has to keep a running
        // function alive until it returns. late joins during value 1 and first hears 2.
        late = subject.subscribe([&](int w) { seen.push_back(label("late", w)); });
    });
    victim = subject.subscribe([&](int v) { seen.push_back(label("victim", v)); });
    subject.onNext(1);
    subject.onNext(2);
    EXPECT_EQ(seen, (std::vector<std::string>{"self1", "late2"}));
}

TEST(PublishSubject, NestedPublicationAndSubjectDestroyedBeforeItsSubscriptions) {
    std::vector<int> seen;
    // Declared outside the block so that they outlive the subject.
    rx::Disposable outer, inner;
    {
        rx::PublishSubject<int> subject;
        outer = subject.subscribe([&](int v) {
            // The test for 1 stops the recursion. The nested 2 reaches inner before outer returns
            // and the delivery of 1 goes on, hence {2, 1}.
            if (v == 1) {
                subject.onNext(2);
            }
        });
        inner = subject.subscribe([&](int v) { seen.push_back(v); });
        subject.onNext(1);
    }
    EXPECT_EQ(seen, (std::vector<int>{2, 1}));
    outer.dispose(); // the subject is gone: nothing to detach from, nothing breaks
    EXPECT_TRUE(outer.isDisposed());
}

TEST(CompositeDisposable, EndsEverySubscriptionTogether) {
    rx::PublishSubject<std::string> subject;
    int calls = 0;
    {
        rx::CompositeDisposable bag;
        bag += subject.subscribe([&](const std::string&) { ++calls; });
        bag.add(subject.subscribe([&](const std::string&) { ++calls; }));
        EXPECT_EQ(bag.size(), 2u);
        subject.onNext("x");
    }
    subject.onNext("y");
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(subject.observerCount(), 0u);
}

TEST(BehaviorSubject, NewObserverReceivesTheCurrentValueFirst) {
    rx::BehaviorSubject<int> subject(7);
    std::vector<int> seen;
    // The 7 arrives during the subscribe call itself, so seen must exist before it.
    auto d = subject.subscribe([&](int v) { seen.push_back(v); });
    subject.onNext(8);
    EXPECT_EQ(subject.value(), 8);
    EXPECT_EQ(seen, (std::vector<int>{7, 8}));
}

TEST(PublishSubject, PublishingThreadsAndSubscribingThreadsRunTogether) {
    rx::PublishSubject<int> subject;
    std::atomic<long> received{0};
    std::atomic<bool> stop{false};
    // Subscribed before the threads start, so it must hear all 60000 values while others come and
    // go. Relaxed counting is enough, since the joins order the final read.
    auto keeper = subject.subscribe([&](int) { received.fetch_add(1, std::memory_order_relaxed); });
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                subject.onNext(i);
            }
        });
    }
    std::thread churn([&] {
        while (!stop) {
            auto d = subject.subscribe([&](int) {});
            d.dispose();
        }
    });
    for (auto& t : threads) {
        t.join();
    }
    // Set only after the publishers have ended, so that subscribing and disposing goes on
    // throughout the publishing.
    stop = true;
    churn.join();
    EXPECT_EQ(received.load(), 3 * 20000);
    EXPECT_EQ(subject.observerCount(), 1u);
}

// Thousands of observers (the cells of a large list) leave in any order: the others keep hearing
// in subscription order, the count follows, and a leaving observer's function (with what it holds)
// goes with its disposable at once.
TEST(PublishSubject, ThousandsOfObserversLeaveInAnyOrder) {
    rx::PublishSubject<int> subject;
    std::vector<int> heard;
    std::vector<rx::Disposable> observers;
    auto held = std::make_shared<int>(0);
    for (int i = 0; i < 3000; ++i) {
        // Each function holds its own copy of held, so the use count tells how many functions are
        // alive: 3000 plus the local one.
        observers.push_back(subject.subscribe([&heard, i, held](int) { heard.push_back(i); }));
    }
    EXPECT_EQ(held.use_count(), 3001);
    for (int i = 0; i < 3000; ++i) {
        // Those with i % 3 == 1 stay: 1, 4, up to 2998, which makes 1000.
        if (i % 3 != 1) observers[static_cast<std::size_t>(i)].dispose();
    }
    EXPECT_EQ(subject.observerCount(), 1000u);
    EXPECT_EQ(held.use_count(), 1001) << "no disposed observer's function is kept";
    subject.onNext(0);
    ASSERT_EQ(heard.size(), 1000u);
    EXPECT_TRUE(std::is_sorted(heard.begin(), heard.end()));
    EXPECT_EQ(heard.front(), 1);
    auto late = subject.subscribe([&heard](int) { heard.push_back(-1); });
    heard.clear();
    subject.onNext(0);
    EXPECT_EQ(heard.back(), -1) << "a new observer hears last";
    EXPECT_EQ(subject.observerCount(), 1001u);
}
