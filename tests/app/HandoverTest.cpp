// The inbox of hand-overs to the GUI thread: items posted from several threads all arrive there, in
// each thread's order, gathered behind as few wake-ups as came; an inbox destroyed with a wake-up on
// its way takes nothing more; a call posted to a destroyed context is dropped.
#include "app/Handover.h"

#include "support/TestApplication.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <memory>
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

} // namespace
} // namespace lumivant
