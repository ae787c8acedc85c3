#pragma once
// A copyable value that one thread may write while others read it: lock-free atomics for small
// trivially copyable types, a mutex otherwise (strings). Reads and writes look like those of
// the plain value:
//
//   settings.system.prefer16BitProcessing = true;     // GUI thread
//   if (settings.system.prefer16BitProcessing) ...    // render thread
#include <atomic>
#include <mutex>
#include <type_traits>
#include <utility>

namespace lumivant {

namespace detail {
template <typename T, bool = std::is_trivially_copyable_v<T>>
inline constexpr bool lockFreeAtomic = false;
template <typename T>
inline constexpr bool lockFreeAtomic<T, true> = std::atomic<T>::is_always_lock_free;
} // namespace detail

template <typename T, bool LockFree = detail::lockFreeAtomic<T>>
class ThreadSafeValue;

template <typename T>
class ThreadSafeValue<T, true> {
public:
    ThreadSafeValue() = default;
    ThreadSafeValue(T value) : value_(value) {}
    ThreadSafeValue(const ThreadSafeValue& other) : value_(other.get()) {}
    ThreadSafeValue& operator=(const ThreadSafeValue& other) {
        set(other.get());
        return *this;
    }
    ThreadSafeValue& operator=(T value) {
        set(value);
        return *this;
    }
    operator T() const { return get(); }
    T get() const { return value_.load(std::memory_order_relaxed); }
    void set(T value) { value_.store(value, std::memory_order_relaxed); }
    // Stores the value and gives the one it replaced, in one step.
    T exchange(T value) { return value_.exchange(value, std::memory_order_relaxed); }
    friend bool operator==(const ThreadSafeValue& a, const T& b) { return a.get() == b; }
    friend bool operator==(const ThreadSafeValue& a, const ThreadSafeValue& b) { return a.get() == b.get(); }

private:
    std::atomic<T> value_{};
};

template <typename T>
class ThreadSafeValue<T, false> {
public:
    ThreadSafeValue() = default;
    ThreadSafeValue(T value) : value_(std::move(value)) {}
    ThreadSafeValue(const ThreadSafeValue& other) : value_(other.get()) {}
    ThreadSafeValue& operator=(const ThreadSafeValue& other) {
        if (this != &other) {
            set(other.get());
        }
        return *this;
    }
    ThreadSafeValue& operator=(T value) {
        set(std::move(value));
        return *this;
    }
    operator T() const { return get(); }
    T get() const {
        std::lock_guard lock(mutex_);
        return value_;
    }
    void set(T value) {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
    }
    // Stores the value and gives the one it replaced, in one step.
    T exchange(T value) {
        std::lock_guard lock(mutex_);
        return std::exchange(value_, std::move(value));
    }
    friend bool operator==(const ThreadSafeValue& a, const T& b) { return a.get() == b; }
    friend bool operator==(const ThreadSafeValue& a, const ThreadSafeValue& b) { return a.get() == b.get(); }

private:
    mutable std::mutex mutex_;
    T value_{};
};

} // namespace lumivant
