#include "catalog/CatalogWriteQueue.h"

#include "app/Log.h"
#include "catalog/CatalogDiagnostics.h"

#include <algorithm>

namespace lumivant {

namespace {
constexpr std::string_view kCatalogWriteQueueTag = "[CatalogManager] ";
}

CatalogWriteQueue::CatalogWriteQueue(std::chrono::milliseconds patience, Report report,
                                     std::function<void()> workerStarted, Keep keep, Stamp stamp,
                                     KeptElsewhere keptElsewhere)
    : report_(std::move(report)), keep_(std::move(keep)), stamp_(std::move(stamp)),
      keptElsewhere_(std::move(keptElsewhere)), workerStarted_(std::move(workerStarted)), patience_(patience) {}

CatalogWriteQueue::~CatalogWriteQueue() {
    endWorker();
    // The last chance of what is still kept: one try each while the database takes them. Each is
    // settled as it leaves, outside the lock, as the worker does.
    std::unique_lock lock(mutex_);
    // Once writes are kept for the next start, every later one goes behind them: stored now, it
    // would be undone by the earlier ones the next start stores.
    std::size_t unstored = keptForNextStart_.empty() ? storeWhileTaken(lock) : 0;
    // Busy, and every write behind it: kept for the next start.
    std::vector<Write> refused(std::make_move_iterator(kept_.begin()), std::make_move_iterator(kept_.end()));
    kept_.clear();
    std::vector<StampedWrite> records;
    for (const Write& write : refused) {
        records.push_back({write.record, write.made.value_or(0)});
    }
    const bool kept = !refused.empty() && keep_ && keepWithEarlier(records);
    lock.unlock();
    for (const Write& write : refused) {
        if (!kept) {
            writeCatalogDiagnostic(kCatalogWriteQueueTag, "Change not stored, the catalog is busy: " + write.what);
        }
        if (write.settled) {
            write.settled();
        }
    }
    // Said here, where it is known: the program's exit waits for kept changes and keeps what is
    // still kept after that wait for the next start; those submitted since are stored or kept here.
    if (kept) {
        log(levels::info, "[CatalogManager]", "Catalog changes kept for the next start:", refused.size());
    } else {
        unstored += refused.size();
    }
    if (unstored > 0) {
        log(levels::error, "[CatalogManager]", "Catalog changes not stored at exit:", unstored);
    }
}

CatalogWriteQueue::Submitted CatalogWriteQueue::submit(Write write) {
    std::unique_lock lock(mutex_);
    if (kept_.empty()) {
        // Stored now, this write would be stored over at the next start by what another program
        // kept before it: those go first, and it waits behind them.
        takeKeptElsewhere();
        busySince_ = std::chrono::steady_clock::now(); // the stretch they begin
    }
    if (kept_.empty() && keptForNextStart_.empty()) {
        // Nothing earlier waits: this write may go first, tried here while the lock keeps the order.
        const WriteOutcome outcome = write.attempt();
        if (outcome != WriteOutcome::busy) {
            lock.unlock();
            if (write.settled) {
                write.settled();
            }
            return outcome == WriteOutcome::done ? Submitted::done : Submitted::failed;
        }
        busySince_ = std::chrono::steady_clock::now();
    }
    // Kept: when it was made orders it among the writes other programs keep (a write from an
    // earlier run has its own).
    if (!write.made) {
        write.made = stamp_ ? stamp_() : 0;
    }
    kept_.push_back(std::move(write));
    if (worker_.ended()) {
        worker_ = BackgroundWork::program().startService("[Catalog] kept writes",
                                                  [this](std::stop_token leaving) { run(leaving); });
    }
    changed_.notify_all();
    return Submitted::kept;
}

std::size_t CatalogWriteQueue::pending() const {
    const std::lock_guard lock(mutex_);
    return kept_.size();
}

bool CatalogWriteQueue::waitUntilSettled(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return kept_.empty() && !reporting_; });
}

bool CatalogWriteQueue::waitUntilSettledBy(std::chrono::steady_clock::time_point until) const {
    std::unique_lock lock(mutex_);
    const auto settled = [this] { return kept_.empty() && !reporting_; };
    const auto hopeless = [this, until] { return !kept_.empty() && nextTry_ > until; };
    changed_.wait_until(lock, until, [&] { return settled() || hopeless(); });
    return settled();
}

void CatalogWriteQueue::setPatience(std::chrono::milliseconds patience) {
    {
        const std::lock_guard lock(mutex_);
        patience_ = patience;
    }
    changed_.notify_all();
}

void CatalogWriteQueue::setRetryInterval(std::chrono::milliseconds interval) {
    {
        const std::lock_guard lock(mutex_);
        retryInterval_ = interval;
    }
    changed_.notify_all();
}

void CatalogWriteQueue::endWorker() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    worker_.wait();
}

std::size_t CatalogWriteQueue::storeWhileTaken(std::unique_lock<std::mutex>& lock) {
    std::size_t failed = 0;
    while (!kept_.empty()) {
        // Only this thread takes writes out once the worker has ended: the head stays in place.
        Write& head = kept_.front();
        lock.unlock();
        const WriteOutcome outcome = head.attempt();
        lock.lock();
        if (outcome == WriteOutcome::busy) {
            break; // what follows it is not tried, as the worker would
        }
        if (outcome == WriteOutcome::failed) {
            writeCatalogDiagnostic(kCatalogWriteQueueTag, "Change not stored: " + head.what);
            ++failed;
        }
        Write done = std::move(head);
        kept_.pop_front();
        if (done.settled) {
            lock.unlock();
            done.settled();
            lock.lock();
        }
    }
    changed_.notify_all();
    return failed;
}

bool CatalogWriteQueue::keepKept() {
    if (kept_.empty() || !keep_) {
        return kept_.empty();
    }
    std::vector<StampedWrite> records;
    for (const Write& write : kept_) {
        records.push_back({write.record, write.made.value_or(0)});
    }
    if (!keepWithEarlier(records)) {
        return false;
    }
    kept_.clear();
    changed_.notify_all();
    return true;
}

std::size_t CatalogWriteQueue::keepForNextStart() {
    endWorker();
    const std::lock_guard lock(mutex_);
    const std::size_t count = kept_.size();
    return keepKept() ? count : 0;
}

std::size_t CatalogWriteQueue::storeOrKeepAgain() {
    endWorker();
    std::unique_lock lock(mutex_);
    if (const std::size_t failed = keptForNextStart_.empty() ? storeWhileTaken(lock) : 0; failed > 0) {
        log(levels::error, "[CatalogManager]", "Catalog changes not stored at exit:", failed);
    }
    keepKept();
    return kept_.size();
}

bool CatalogWriteQueue::leaving() const {
    const std::lock_guard lock(mutex_);
    return stopping_;
}

bool CatalogWriteQueue::keepWithEarlier(const std::vector<StampedWrite>& more) {
    std::vector<StampedWrite> all = keptForNextStart_;
    all.insert(all.end(), more.begin(), more.end());
    if (!keep_(all)) {
        return false;
    }
    keptForNextStart_ = std::move(all);
    return true;
}

void CatalogWriteQueue::takeKeptElsewhere() {
    if (!keptElsewhere_ || stopping_ || !keptForNextStart_.empty()) {
        return;
    }
    for (Write& earlier : keptElsewhere_()) {
        const std::uint64_t made = earlier.made.value_or(0);
        // Behind every write made no later (the order among equals kept), before the first made later.
        const auto later = std::find_if(kept_.begin(), kept_.end(),
                                        [made](const Write& write) { return write.made.value_or(0) > made; });
        kept_.insert(later, std::move(earlier));
    }
}

void CatalogWriteQueue::run(const std::stop_token& leaving) {
    if (workerStarted_) {
        workerStarted_();
    }
    std::unique_lock lock(mutex_);
    while (true) {
        changed_.wait(lock, leaving, [this] { return stopping_ || !kept_.empty(); });
        // The program leaving ends the worker once nothing is kept; a later kept write starts
        // none, and the queue's end writes it.
        if (stopping_ || (leaving.stop_requested() && kept_.empty())) {
            return;
        }
        // What another program kept at its exit meanwhile goes among these by when it was made:
        // stored after them all, it would undo later ones; left for the next start, it would too.
        takeKeptElsewhere();
        // Tried without the queue's lock: a caller meanwhile only adds behind it, never waits for
        // it. Only this thread takes writes out, so the head stays in place.
        Write& head = kept_.front();
        lock.unlock();
        const WriteOutcome outcome = head.attempt();
        lock.lock();
        if (outcome == WriteOutcome::busy) {
            if (std::chrono::steady_clock::now() - busySince_ >= patience_) {
                dropAll(lock);
            } else {
                // Told to whoever waits with a deadline: a try after it is no use to them.
                const std::chrono::milliseconds interval = retryInterval_;
                nextTry_ = std::chrono::steady_clock::now() + interval;
                changed_.notify_all();
                changed_.wait_for(lock, interval, [this] { return stopping_; });
                nextTry_ = {};
            }
            continue;
        }
        if (outcome == WriteOutcome::failed) {
            writeCatalogDiagnostic(kCatalogWriteQueueTag, "Change not stored: " + head.what);
            ++failedInStretch_;
        }
        // Settled before it leaves the queue: whoever waits for an empty queue finds it all done.
        if (head.settled) {
            lock.unlock();
            head.settled();
            lock.lock();
        }
        kept_.pop_front();
        busySince_ = std::chrono::steady_clock::now(); // the next write has its own patience
        if (kept_.empty()) {
            endStretch(lock);
        }
        changed_.notify_all();
    }
}

void CatalogWriteQueue::dropAll(std::unique_lock<std::mutex>& lock) {
    std::deque<Write> dropped;
    dropped.swap(kept_);
    droppedInStretch_ += dropped.size();
    lock.unlock();
    for (const Write& write : dropped) {
        writeCatalogDiagnostic(kCatalogWriteQueueTag, "Change not stored, the catalog stayed busy: " + write.what);
        if (write.settled) {
            write.settled();
        }
    }
    lock.lock();
    endStretch(lock);
    // Writes that came meanwhile start a stretch of their own.
    busySince_ = std::chrono::steady_clock::now();
    changed_.notify_all();
}

void CatalogWriteQueue::endStretch(std::unique_lock<std::mutex>& lock) {
    const std::size_t dropped = droppedInStretch_;
    const std::size_t failed = failedInStretch_;
    droppedInStretch_ = 0;
    failedInStretch_ = 0;
    if ((dropped > 0 || failed > 0) && report_) {
        reporting_ = true;
        lock.unlock();
        report_(dropped, failed);
        lock.lock();
        reporting_ = false;
    }
}

} // namespace lumivant
