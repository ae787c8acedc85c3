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
                                                     [count = settled.back().get()] { ++*count; },
                                                     {}});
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

// What is still kept when the program leaves is given, in order, to be kept for the next start, and
// what is refused at the queue's end behind it; when it cannot be kept, the queue's end tries it
// once more and says that it was not stored.
TEST(CatalogWriteQueue, WritesStillKeptWhenTheProgramLeavesAreKeptForTheNextStartInOrder) {
    const auto record = [](int i) { return CatalogWriteRecord{"rating", {"entry", std::to_string(i)}}; };
    for (const bool keepable : {true, false}) {
        SCOPED_TRACE(keepable ? "kept" : "not kept");
        std::vector<std::vector<CatalogWriteRecord>> keeps;
        std::atomic<int> tries{0};
        const test::ConsoleCapture log;
        {
            CatalogWriteQueue queue(24h, {}, {}, [&](const std::vector<CatalogWriteRecord>& records) {
                keeps.push_back(records);
                return keepable;
            });
            const auto busy = [&] {
                ++tries;
                return WriteOutcome::busy;
            };
            for (int i = 0; i < 3; ++i) {
                ASSERT_EQ(queue.submit({"write " + std::to_string(i), busy, {}, record(i)}),
                          CatalogWriteQueue::Submitted::kept);
            }
            EXPECT_EQ(queue.keepForNextStart(), keepable ? 3u : 0u);
            EXPECT_EQ(queue.pending(), keepable ? 0u : 3u);
            // Written after the exit: left to the end.
            EXPECT_EQ(queue.submit({"write 3", busy, {}, record(3)}), CatalogWriteQueue::Submitted::kept);
            tries = 0;
        }
        // Each time the whole list, the earlier writes first.
        EXPECT_EQ(keeps, (std::vector<std::vector<CatalogWriteRecord>>{{record(0), record(1), record(2)},
                                                                       {record(0), record(1), record(2), record(3)}}));
        // Behind writes kept for the next start, the end tries nothing: stored now, a write would be
        // undone by them at the next start. Otherwise it tries the first, and keeps what follows it
        // untried.
        EXPECT_EQ(tries.load(), keepable ? 0 : 1);
        const std::string kept = "[CatalogManager] Catalog changes kept for the next start: 1 \n";
        const std::string lost = " *ERROR* [CatalogManager] Catalog changes not stored at exit: 4 \n";
        EXPECT_EQ(log.text().find(kept) != std::string::npos, keepable) << log.text();
        EXPECT_EQ(log.text().find(lost) != std::string::npos, !keepable) << log.text();
    }
}

} // namespace
} // namespace lumivant
