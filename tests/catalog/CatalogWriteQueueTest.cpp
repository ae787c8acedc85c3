// The write queue on its own, with scripted tries in place of a database.
#include "catalog/CatalogWriteQueue.h"

#include "support/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace lumivant {
namespace {

using namespace std::chrono_literals;

// Writes kept while the database is busy settle also when the queue ends with them still kept:
// whoever waits on `settled` (the values shown meanwhile) is never left waiting. The log says that
// changes were not stored only when the last try did not store them.
TEST(CatalogWriteQueue, WritesStillKeptAtTheEndAreTriedOnceMoreAndSettledEachOnce) {
    const struct {
        const char* what;
        WriteOutcome atTheEnd; // what the database says once the queue ends
        int stored;            // of three writes
        std::size_t toldUnstored;
    } cases[] = {
        {"the database frees up", WriteOutcome::done, 3, 0},
        {"the database stays busy", WriteOutcome::busy, 0, 1},
        {"the database refuses them", WriteOutcome::failed, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::atomic<WriteOutcome> answer{WriteOutcome::busy};
        std::atomic<int> stored{0};
        std::vector<std::unique_ptr<std::atomic<int>>> settled;
        const test::ConsoleCapture log;
        {
            // A patience no run of the test reaches: the worker keeps trying, never drops.
            CatalogWriteQueue queue(24h, {});
            for (int i = 0; i < 3; ++i) {
                settled.push_back(std::make_unique<std::atomic<int>>(0));
                const auto submitted = queue.submit({"write " + std::to_string(i),
                                                     [&] {
                                                         const WriteOutcome outcome = answer.load();
                                                         stored += outcome == WriteOutcome::done;
                                                         return outcome;
                                                     },
                                                     [count = settled.back().get()] { ++*count; }});
                ASSERT_EQ(submitted, CatalogWriteQueue::Submitted::kept);
            }
            EXPECT_EQ(queue.pending(), 3u);
            answer = c.atTheEnd;
        }
        EXPECT_EQ(stored.load(), c.stored);
        const std::string told = " *ERROR* [CatalogManager] Catalog changes not stored at exit: 3 \n";
        std::size_t times = 0;
        for (std::size_t at = log.text().find(told); at != std::string::npos; at = log.text().find(told, at + 1)) {
            ++times;
        }
        EXPECT_EQ(times, c.toldUnstored) << log.text();
        for (std::size_t i = 0; i < settled.size(); ++i) {
            EXPECT_EQ(settled[i]->load(), 1) << "write " << i;
        }
    }
}

} // namespace
} // namespace lumivant
