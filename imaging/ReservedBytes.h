#pragma once
// Bytes held from a budget of memory for as long as the holder lives: moved with it, given back
// when it is destroyed or assigned another. The budget (`DecodeBudget`, `ImageMemoryBudget`) keeps
// its count in `reserved_` under `lock_`, hands reservations out itself and names this its friend.
#include <cstdint>
#include <mutex>
#include <utility>

namespace lumivant {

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
        const std::lock_guard guard(budget_->lock_);
        budget_->reserved_ -= bytes_;
        budget_ = nullptr;
        bytes_ = 0;
    }

    Budget* budget_ = nullptr;
    std::uint64_t bytes_ = 0;
};

} // namespace lumivant
