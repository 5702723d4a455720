#pragma once
// A one-word lock for objects built once (type descriptions and the like): taken by
// exchanging 1 into the word until the old value was 0, released by storing 0. After
// kSpinsBeforeSleep failed attempts, each further attempt first sleeps 1 ms, so a waiter
// does not starve the holder. Not recursive. Constant-initialised, usable from the first
// static initialiser on.
#include <atomic>
#include <cstdint>

class SpinFlag {
public:
    static constexpr int32_t kSpinsBeforeSleep = 1000;

    constexpr SpinFlag() = default;
    SpinFlag(const SpinFlag&) = delete;
    SpinFlag& operator=(const SpinFlag&) = delete;

    // Waits until the flag is taken by the caller.
    void Lock();
    // Takes the flag when it is free; false otherwise.
    bool TryLock() { return mValue.exchange(1, std::memory_order_acquire) != 1; }
    void Unlock() { mValue.store(0, std::memory_order_release); }

private:
    std::atomic<int32_t> mValue{0};
};

// Holds a spin flag for the lifetime of the guard.
class SpinFlagGuard {
public:
    explicit SpinFlagGuard(SpinFlag& flag) : mFlag(flag) { mFlag.Lock(); }
    ~SpinFlagGuard() { mFlag.Unlock(); }
    SpinFlagGuard(const SpinFlagGuard&) = delete;
    SpinFlagGuard& operator=(const SpinFlagGuard&) = delete;

private:
    SpinFlag& mFlag;
};
