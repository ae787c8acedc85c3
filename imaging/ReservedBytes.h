#pragma once
// Bytes held from a budget of memory for as long as the holder lives: moved with it, given back
// when it is destroyed or assigned another. The budget (`DecodeBudget`, `ImageMemoryBudget`) keeps
// its count in `reserved_` under `lock_`, wakes those waiting for room with `roomMade_`, hands
// reservations out itself and names this its friend.
//
// What others hold comes back when they end (a decode done, a document closed), and with it the
// memory they took from the process, so an image that does not fit while others hold bytes waits
// for them (waitForRoom) instead of being refused: only an image that does not fit in what the
// process can give it with nothing else reserved is refused.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <utility>

namespace lumivant {

enum class RoomAnswer {
    take,   // it fits now
    wait,   // others hold bytes: what they give back may make room
    refuse, // nothing else is reserved, and it does not fit
};

// The answer for `needed` bytes, with `left` bytes free now and `heldByOthers` reserved by others.
constexpr RoomAnswer roomFor(std::uint64_t needed, std::uint64_t left, std::uint64_t heldByOthers) {
    if (needed <= left) return RoomAnswer::take;
    return heldByOthers > 0 ? RoomAnswer::wait : RoomAnswer::refuse;
}

// How long an image waits for others to end before it is refused after all: a holder that lives on
// (a document left open in the editor while a batch export runs) is not waited for without end.
// The budgets wait this long unless told otherwise (setLongestWaitForRoom).
inline constexpr std::chrono::seconds kLongestWaitForRoom{60};
// How often a waiting image reads the figures again: the memory the system reports changes without
// a reservation given back (freed pages, other programs).
inline constexpr std::chrono::milliseconds kRoomReadingInterval{250};

// Waits under `lock` (the budget's) while roomFor answers wait, woken by `roomMade` and every
// kRoomReadingInterval, at most `longest`; the last answer, take or refuse (refuse also when the
// wait ran out). `left()` is read under the lock; `held` is the budget's reserved count.
template <class Left> RoomAnswer waitForRoom(std::unique_lock<std::mutex>& lock, std::condition_variable& roomMade,
                                             std::uint64_t needed, const std::uint64_t& held, Left left,
                                             std::chrono::steady_clock::duration longest) {
    const auto deadline = std::chrono::steady_clock::now() + longest;
    while (true) {
        const RoomAnswer answer = roomFor(needed, left(), held);
        if (answer != RoomAnswer::wait) return answer;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return RoomAnswer::refuse;
        roomMade.wait_until(lock, std::min(deadline, now + kRoomReadingInterval));
    }
}

template <class Budget>
class ReservedBytes {
public:
    ReservedBytes() = default;
    ReservedBytes(ReservedBytes&& other) noexcept
        : budget_(std::exchange(other.budget_, nullptr)), bytes_(std::exchange(other.bytes_, 0)) {}
    ReservedBytes& operator=(ReservedBytes&& other) noexcept {
        if (this != &other) {
            giveBack();
            budget_ = std::exchange(other.budget_, nullptr);
            bytes_ = std::exchange(other.bytes_, 0);
        }
        return *this;
    }
    ~ReservedBytes() { giveBack(); }
    std::uint64_t bytes() const { return bytes_; }

private:
    friend Budget;
    ReservedBytes(Budget* budget, std::uint64_t bytes) : budget_(budget), bytes_(bytes) {}
    void giveBack() {
        if (budget_ == nullptr) return;
        Budget* budget = std::exchange(budget_, nullptr);
        {
            const std::lock_guard guard(budget->lock_);
            budget->reserved_ -= std::exchange(bytes_, 0);
        }
        budget->roomMade_.notify_all();
    }

    Budget* budget_ = nullptr;
    std::uint64_t bytes_ = 0;
};

} // namespace lumivant
