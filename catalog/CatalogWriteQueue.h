#pragma once
// The catalog's writes, in one order. A write runs at once, on the caller's thread, when no earlier
// write is waiting and the database takes it. When the database is busy (another program holds its
// write lock) the write is kept, and a worker thread of the queue tries it again, and after it every
// later write, in the order they came, until the database frees up. A caller never waits for the
// database longer than one try (the connection's busy timeout), and never for the worker's tries.
//
// A kept write that the database still refuses after `patience`, and every write kept behind it, is
// dropped; a kept write that fails for another reason is dropped alone. Each stretch of kept writes
// ends with one report of what was dropped, so nothing is lost without a word. What is still kept
// when the program leaves is given, as records with when each was made, to be kept for the next
// start (keepForNextStart); once it is, every later write is kept behind it, never stored ahead of
// what the next start stores.
//
//   const auto submitted = queue.submit({"rating 3 of " + id, [=] { return tryRating(id, 3); }, {}});
//   // done or failed: it ran now; kept: it will be stored later (or reported)
#include "app/BackgroundWork.h"
#include "catalog/KeptCatalogWrites.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace lumivant {

enum class WriteOutcome {
    done,   // stored
    failed, // refused for good (a broken constraint, a statement that does not compile)
    busy,   // the database's write lock is held elsewhere: worth another try
};

class CatalogWriteQueue {
public:
    struct Write {
        std::string what;                      // for the log: "rating 3 of <entry id>"
        std::function<WriteOutcome()> attempt; // one try; waits at most the busy timeout
        std::function<void()> settled;         // once stored, failed or dropped; may be empty
        CatalogWriteRecord record;             // the write as data, to keep it for the next start
        std::optional<std::uint64_t> made;     // when it was made; none: now, taken when it is kept
    };
    // What was dropped in a stretch of kept writes: those the database stayed busy for, and those
    // that failed when their turn came. Called on the worker thread.
    using Report = std::function<void(std::size_t dropped, std::size_t failed)>;
    // Keeps the records, in order, for the next start, in place of what it kept before; false when
    // it could not (a line says why).
    using Keep = std::function<bool(const std::vector<StampedWrite>&)>;
    // When a write made now was made (KeptWriteStamps::next); taken for each write that is kept.
    using Stamp = std::function<std::uint64_t()>;
    // The writes other programs kept for the next start since this one last looked, in the order
    // they were made: asked for (under the queue's lock) before a write that would run at once
    // and before each try of the worker, and stored among the kept ones by when they were made.
    using KeptElsewhere = std::function<std::vector<Write>()>;

    // `workerStarted` runs first on the worker thread (the repository has its statements there
    // fail at once instead of waiting, since the worker tries again anyway). Without `stamp`
    // every write is kept as made at 0.
    CatalogWriteQueue(std::chrono::milliseconds patience, Report report, std::function<void()> workerStarted = {},
                      Keep keep = {}, Stamp stamp = {}, KeptElsewhere keptElsewhere = {});
    // Tries each kept write once more, in order; what the database still refuses for being busy
    // (and every write behind it) is kept for the next start, with what keepForNextStart kept;
    // what it refuses otherwise, or what cannot be kept, is dropped with a line each. Each runs its
    // `settled`. The worker has ended before. When any was not stored, the application log says
    // "Catalog changes kept for the next start:" or "Catalog changes not stored at exit:" with
    // their number.
    ~CatalogWriteQueue();
    CatalogWriteQueue(const CatalogWriteQueue&) = delete;
    CatalogWriteQueue& operator=(const CatalogWriteQueue&) = delete;

    // A write that would run at once while writes kept elsewhere wait (another program left
    // with them since): kept behind them, so that it is stored after them, not stored over by
    // them at the next start.
    enum class Submitted { done, failed, kept };
    Submitted submit(Write write);

    // Writes kept and not yet settled.
    std::size_t pending() const;
    // Waits until no write is kept and the report of what was dropped is made; false when
    // `timeout` passed first.
    bool waitUntilSettled(std::chrono::milliseconds timeout) const;
    // The same until `until`, and false as soon as the database refused the first kept write and
    // the worker's next try comes after `until`: what is kept cannot all be stored by then.
    bool waitUntilSettledBy(std::chrono::steady_clock::time_point until) const;
    // How long kept writes are tried before they are dropped.
    void setPatience(std::chrono::milliseconds patience);
    // How long the worker waits after the database refused the first kept write before it tries
    // it again (kRetryInterval until set).
    void setRetryInterval(std::chrono::milliseconds interval);
    // The program leaves: the worker ends, and the writes still kept are kept for the next start,
    // unsettled (their values stay shown to the end). Gives their number; 0, and they stay for the
    // queue's end, when they could not be kept. Writes submitted later run at once or wait for
    // the queue's end; once writes were kept, they wait, and are kept behind them.
    std::size_t keepForNextStart();
    // After keepForNextStart could not keep them: each write still kept tried once more, in order,
    // while the database takes it (stored or failed, it is settled; failed, a line says so), and
    // the rest kept for the next start, unsettled. Gives how many are still neither stored nor kept.
    std::size_t storeOrKeepAgain();
    // Whether the queue is ending (keepForNextStart or its end): what is kept now stays for the
    // next start or the queue's last try, never stored later by the worker.
    bool leaving() const;

    // Between two tries of a kept write.
    static constexpr std::chrono::milliseconds kRetryInterval{100};

private:
    void run(const std::stop_token& leaving);
    // With mutex_ held: the writes dropped, their lines written, the stretch reported.
    void dropAll(std::unique_lock<std::mutex>& lock);
    void endStretch(std::unique_lock<std::mutex>& lock);
    // With mutex_ held: `keep` given what was kept for the next start and `more` behind it.
    bool keepWithEarlier(const std::vector<StampedWrite>& more);
    // The worker ended for good (stopping_ raised).
    void endWorker();
    // With mutex_ held and no write being tried: the writes kept elsewhere since (keptElsewhere_)
    // among the kept ones by when each was made; none once the queue is leaving or has kept
    // writes for the next start (those files are its own then).
    void takeKeptElsewhere();
    // With mutex_ held: the kept writes tried in order until the database is busy for one; those
    // stored or failed settled (outside the lock) and gone. Gives how many failed.
    std::size_t storeWhileTaken(std::unique_lock<std::mutex>& lock);
    // With mutex_ held: every kept write kept for the next start and gone, unsettled; false, and
    // they stay, when they could not be.
    bool keepKept();

    Report report_;
    Keep keep_;
    Stamp stamp_;
    KeptElsewhere keptElsewhere_;
    std::vector<StampedWrite> keptForNextStart_;
    std::function<void()> workerStarted_;
    mutable std::mutex mutex_;
    mutable std::condition_variable_any changed_;
    std::deque<Write> kept_;
    std::chrono::milliseconds patience_;
    std::chrono::milliseconds retryInterval_ = kRetryInterval;
    std::chrono::steady_clock::time_point busySince_{};
    // When the worker tries the first kept write again after the database refused it; the epoch
    // while it tries at once.
    std::chrono::steady_clock::time_point nextTry_{};
    std::size_t droppedInStretch_ = 0;
    std::size_t failedInStretch_ = 0;
    bool reporting_ = false;
    bool stopping_ = false;
    BackgroundJob worker_; // started with the first kept write
};

} // namespace lumivant
