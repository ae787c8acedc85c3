// The write queue on its own, with scripted tries in place of a database.
#include "catalog/CatalogWriteQueue.h"

#include "support/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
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
                                                     {},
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
// once more and says that it was not stored. Each write is kept with when it was made: a stamp
// taken as it was kept, or the one it came with (a write kept at an earlier exit).
TEST(CatalogWriteQueue, WritesStillKeptWhenTheProgramLeavesAreKeptForTheNextStartInOrder) {
    const auto record = [](int i) { return CatalogWriteRecord{"rating", {"entry", std::to_string(i)}}; };
    for (const bool keepable : {true, false}) {
        SCOPED_TRACE(keepable ? "kept" : "not kept");
        std::vector<std::vector<StampedWrite>> keeps;
        std::atomic<int> tries{0};
        std::uint64_t stamps = 100;
        const test::ConsoleCapture log;
        {
            CatalogWriteQueue queue(
                24h, {}, {},
                [&](const std::vector<StampedWrite>& writes) {
                    keeps.push_back(writes);
                    return keepable;
                },
                [&] { return ++stamps; });
            const auto busy = [&] {
                ++tries;
                return WriteOutcome::busy;
            };
            for (int i = 0; i < 3; ++i) {
                const std::optional<std::uint64_t> made = i == 1 ? std::optional<std::uint64_t>(7) : std::nullopt;
                ASSERT_EQ(queue.submit({"write " + std::to_string(i), busy, {}, record(i), made}),
                          CatalogWriteQueue::Submitted::kept);
            }
            EXPECT_EQ(queue.keepForNextStart(), keepable ? 3u : 0u);
            EXPECT_EQ(queue.pending(), keepable ? 0u : 3u);
            // Written after the exit: left to the end.
            EXPECT_EQ(queue.submit({"write 3", busy, {}, record(3), {}}), CatalogWriteQueue::Submitted::kept);
            tries = 0;
        }
        // Each time the whole list, the earlier writes first.
        const std::vector<StampedWrite> first = {{record(0), 101}, {record(1), 7}, {record(2), 102}};
        std::vector<StampedWrite> both = first;
        both.push_back({record(3), 103});
        EXPECT_EQ(keeps, (std::vector<std::vector<StampedWrite>>{first, both}));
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

// A wait with a deadline (the exit's) gives up as soon as the database refused the first kept write
// and the worker's next try comes after the deadline: that try is one retry interval after the
// refusal. A deadline before it ends the wait at once, one after it sees the write stored.
TEST(CatalogWriteQueue, AWaitWithADeadlineEndsAtOnceOnlyWhenTheNextTryComesAfterIt) {
    // A retry interval long enough that "at once" and "at the deadline" lie far apart on any
    // machine; the database frees up after the worker's first refusal.
    constexpr auto kInterval = 10s;
    const struct {
        const char* what;
        double deadline; // in retry intervals from the submit
        bool stored;     // what the wait gives
        bool atOnce;     // it ends well before the deadline
    } cases[] = {
        {"the next try after the deadline", 0.75, false, true},
        {"the next try before the deadline", 1.5, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::atomic<int> tries{0};
        CatalogWriteQueue queue(24h, {});
        queue.setRetryInterval(kInterval);
        // Busy at the submit's try and the worker's first; taken at the worker's next.
        const auto attempt = [&] { return ++tries <= 2 ? WriteOutcome::busy : WriteOutcome::done; };
        const auto submitted = std::chrono::steady_clock::now();
        ASSERT_EQ(queue.submit({"write", attempt, {}, {}, {}}), CatalogWriteQueue::Submitted::kept);
        const auto deadline =
            submitted + std::chrono::duration_cast<std::chrono::steady_clock::duration>(kInterval * c.deadline);
        EXPECT_EQ(queue.waitUntilSettledBy(deadline), c.stored) << tries.load() << " tries";
        const auto ended = std::chrono::steady_clock::now();
        if (c.atOnce) {
            // Half the time left: the refusal and the wake-up take milliseconds.
            EXPECT_LT(ended - submitted, (deadline - submitted) / 2) << "the wait did not end at once";
        } else {
            EXPECT_GE(ended - submitted, kInterval) << "the write was tried again before the interval";
        }
    }
}

} // namespace
} // namespace lumivant
