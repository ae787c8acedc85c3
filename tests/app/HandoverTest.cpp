// The inbox of hand-overs to the GUI thread: items posted from several threads all arrive there, in
// each thread's order, gathered behind as few wake-ups as came; an inbox destroyed with a wake-up on
// its way takes nothing more; a call posted to a destroyed context is dropped. Under the thread
// checker (scripts/tsan-test app_test 'Handover*'), each hand-over is an edge of its own: what the
// sender wrote is seen by the receiver, and two threads that both post stay unordered, so a race
// between them is reported.
#include "app/Handover.h"

#include "support/FreshProcess.h"
#include "support/TestApplication.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace lumivant {
namespace {

// This program has no application object of its own: each test makes one for itself.
class Handover : public ::testing::Test {
protected:
    std::unique_ptr<QCoreApplication> app = test::makeTestApplication<QCoreApplication>("app_handover_test");
};

TEST_F(Handover, AnInboxTakesEveryThreadsItemsInTheirOrderOnTheGuiThread) {
    const std::thread::id gui = std::this_thread::get_id();
    std::vector<std::pair<int, int>> taken;
    int takes = 0;
    bool offGui = false;
    HandoverInbox<std::pair<int, int>> inbox([&](std::vector<std::pair<int, int>> items) {
        ++takes;
        offGui |= std::this_thread::get_id() != gui;
        taken.insert(taken.end(), items.begin(), items.end());
    });
    constexpr int kThreads = 4, kItems = 500;
    {
        std::vector<std::jthread> posters;
        for (int t = 0; t < kThreads; ++t)
            posters.emplace_back([&inbox, t] {
                for (int i = 0; i < kItems; ++i) inbox.post({t, i});
            });
    }
    EXPECT_EQ(takes, 0) << "taken before the GUI thread's event loop came to it";
    ASSERT_TRUE(QTest::qWaitFor([&] { return taken.size() == std::size_t(kThreads * kItems); }, 10000));
    EXPECT_FALSE(offGui);
    EXPECT_EQ(takes, 1) << "every item posted before the GUI thread looked rides with the first wake-up";
    std::map<int, int> next;
    for (const auto& [thread, item] : taken) EXPECT_EQ(item, next[thread]++) << "thread " << thread;
}

TEST_F(Handover, NothingIsTakenOrCalledForWhatIsGone) {
    int taken = 0, called = 0;
    {
        HandoverInbox<int> inbox([&](std::vector<int>) { ++taken; });
        std::jthread([&inbox] { inbox.post(1); }).join();
    }
    auto context = std::make_unique<QObject>();
    std::jthread([&context, &called] { postTo(context.get(), [&called] { ++called; }); }).join();
    context.reset();
    QCoreApplication::processEvents();
    QTest::qWait(20);
    EXPECT_EQ(taken, 0);
    EXPECT_EQ(called, 0);
    EXPECT_TRUE(postToApplication([&called] { ++called; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return called == 1; }, 10000));
}

// The ways a thread hands work to the GUI thread.
enum class Way { Application, Object, Inbox };

struct CheckerProbe {
    const char* name;
    Way way;
    bool racing; // two posting threads write one value; else a sender writes what the receiver reads
};

void PrintTo(const CheckerProbe& probe, std::ostream* out) { *out << probe.name; }

class HandoverSeenByTheChecker : public Handover, public ::testing::WithParamInterface<CheckerProbe> {
protected:
    // Hands `call` to the GUI thread the probe's way.
    void handOver(std::function<void()> call) {
        switch (GetParam().way) {
        case Way::Application: postToApplication(std::move(call)); break;
        case Way::Object: postTo(&receiver_, std::move(call)); break;
        case Way::Inbox: inbox_.post(std::move(call)); break;
        }
    }

    // Two threads post, one after the other by a flag the checker takes for no order; each wrote
    // `shared` on its side of its post.
    void raceBetweenPosters() {
        int shared = 0;
        std::atomic<bool> firstPosted{false};
        {
            const std::jthread first([&] {
                shared = 1;
                handOver([] {});
                firstPosted.store(true, std::memory_order_relaxed);
            });
            const std::jthread second([&] {
                while (!firstPosted.load(std::memory_order_relaxed)) std::this_thread::yield();
                handOver([] {});
                shared = 2;
            });
        }
        QCoreApplication::processEvents();
    }

    // A thread writes `sent` and posts a call that reads it; the GUI thread runs it while the
    // sender still lives (its end would order them anyway).
    void handOverToTheGuiThread() {
        std::string sent;
        std::string received;
        std::atomic<bool> done{false};
        const std::jthread sender([&] {
            sent = "handed over";
            handOver([&] {
                received = sent;
                done.store(true, std::memory_order_relaxed);
            });
            while (!done.load(std::memory_order_relaxed)) std::this_thread::yield();
        });
        ASSERT_TRUE(QTest::qWaitFor([&] { return done.load(std::memory_order_relaxed); }, 10000));
        EXPECT_EQ(received, "handed over");
    }

private:
    QObject receiver_;
    HandoverInbox<std::function<void()>> inbox_{[](std::vector<std::function<void()>> calls) {
        for (auto& call : calls) call();
    }};
};

TEST_P(HandoverSeenByTheChecker, OnlyTheSenderAndItsReceiverAreOrdered) {
#if !defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the thread checker's build only: scripts/tsan-test app_test 'Handover*'";
#else
    if (test::isFreshProcess()) {
        GetParam().racing ? raceBetweenPosters() : handOverToTheGuiThread();
        return;
    }
    // The checker's report ends the probe with its own exit code.
    const std::string options = std::string(std::getenv("TSAN_OPTIONS") != nullptr ? std::getenv("TSAN_OPTIONS") : "");
    const test::FreshProcessRun run =
        test::runFreshProcess("TSAN_OPTIONS='" + options + " report_bugs=1 halt_on_error=1 exitcode=66'");
    const bool reported = run.output.find("WARNING: ThreadSanitizer: data race") != std::string::npos;
    if (GetParam().racing) {
        EXPECT_TRUE(reported && run.exitCode == 66) << "the race between two posters went unseen:\n" << run.output;
        EXPECT_NE(run.output.find("raceBetweenPosters"), std::string::npos) << run.output;
    } else {
        EXPECT_FALSE(reported) << "a hand-over the checker did not see:\n" << run.output;
        EXPECT_EQ(run.exitCode, 0) << run.output;
    }
#endif
}

INSTANTIATE_TEST_SUITE_P(Ways, HandoverSeenByTheChecker,
                         ::testing::Values(CheckerProbe{"postToApplication_racing", Way::Application, true},
                                           CheckerProbe{"postTo_racing", Way::Object, true},
                                           CheckerProbe{"inbox_racing", Way::Inbox, true},
                                           CheckerProbe{"postToApplication_handed", Way::Application, false},
                                           CheckerProbe{"postTo_handed", Way::Object, false},
                                           CheckerProbe{"inbox_handed", Way::Inbox, false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace lumivant
