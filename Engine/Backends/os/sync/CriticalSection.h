#pragma once
// Recursive lock in place of a Win32 critical section. Constant-initialised, so a global one
// works from the first static initialiser of the program (the engine heap depends on this).
#include <pthread.h>

class CriticalSection {
public:
    constexpr CriticalSection() = default;
    // The spin count is kept for the record only: the mutex does not spin before it sleeps.
    // Code that wants spinning (the job scheduler) does it in its own guard.
    constexpr explicit CriticalSection(int spinCount) : mSpinCount(spinCount) {}
    ~CriticalSection() = default;
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void Enter() { pthread_mutex_lock(&mMutex); }
    bool TryEnter() { return pthread_mutex_trylock(&mMutex) == 0; }
    void Leave() { pthread_mutex_unlock(&mMutex); }
    int GetSpinCount() const { return mSpinCount; }

private:
    pthread_mutex_t mMutex = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
    int mSpinCount = 0;
};

// Holds a critical section for the lifetime of the guard.
class CriticalSectionGuard {
public:
    explicit CriticalSectionGuard(CriticalSection& section) : mSection(section) { mSection.Enter(); }
    ~CriticalSectionGuard() { mSection.Leave(); }
    CriticalSectionGuard(const CriticalSectionGuard&) = delete;
    CriticalSectionGuard& operator=(const CriticalSectionGuard&) = delete;

private:
    CriticalSection& mSection;
};
