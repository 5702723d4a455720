#pragma once
// A system thread in place of a Win32 thread created suspended: it is created with its name
// and stack size, its body waits until the owner releases it, and the owner joins it before
// destroying the object. The object's operations belong to its owner (one thread at a time);
// the body runs on the new thread and must not call them.
#include <pthread.h>

#include <cstddef>
#include <cstdint>

#include "os/sync/SyncEvent.h"

// The body of a thread: runs once with the argument given at creation.
using SystemThreadEntry = void (*)(void* argument);

class SystemThread {
public:
    // Smaller stacks are raised to this; the engine's threads ask for as little as 64 KiB.
    static constexpr size_t kMinimumStackSize = size_t(1) << 20;
    // Longest name the system keeps for a thread, in bytes.
    static constexpr size_t kMaxNameLength = 15;

    SystemThread() = default;
    // A thread never released is let go without running its body; a running one is joined,
    // since its body may still use the object.
    ~SystemThread();
    SystemThread(const SystemThread&) = delete;
    SystemThread& operator=(const SystemThread&) = delete;

    // Creates the thread, suspended: `entry(argument)` runs only after Release. The stack is
    // `stackSize` bytes raised to kMinimumStackSize (and to whole pages); a non-empty `name`
    // becomes the thread's system name, cut to kMaxNameLength. Returns false, with no thread,
    // when the entry is null, a thread was already created, or the system refuses (no memory
    // for the stack, too many threads).
    bool CreateSuspended(SystemThreadEntry entry, void* argument, size_t stackSize, const char* name);
    // Lets the created thread run its body. Later calls do nothing.
    void Release();
    // Waits without time-out until the body has returned. Returns false at once when there is
    // no thread or it was never released (it could never end).
    bool Join();
    // Waits at most `milliseconds` (0 polls, kWaitForever never gives up) for the body to
    // return. False on time-out, or at once when there is no thread or it was never released.
    bool WaitFor(uint32_t milliseconds);

    bool IsCreated() const { return mbCreated; }
    bool IsReleased() const { return mbReleased; }
    // The stack size asked of the system (after raising); 0 before creation.
    size_t GetStackSize() const { return mStackSize; }

    // The stack size the system gave `requested`: at least kMinimumStackSize, in whole pages.
    // 0 when rounding up would overflow.
    static size_t EffectiveStackSize(size_t requested);
    // Writes `name` cut to at most kMaxNameLength bytes, never inside a UTF-8 sequence, with a
    // terminator. A null name gives the empty text.
    static void MakeSystemName(const char* name, char (&pOut)[kMaxNameLength + 1]);

    // Identifier of the calling thread, unique among the process's running threads; never 0.
    static uint32_t GetCurrentId();
    // Gives the calling thread a system name (cut as in MakeSystemName). Note that the main
    // thread's system name is also the name the process is listed under.
    static void SetCurrentName(const char* name);
    // Copies the calling thread's system name into `pOut` (at least kMaxNameLength + 1 bytes).
    // False, with `pOut` empty when it has room, when the system cannot say.
    static bool GetCurrentName(char* pOut, size_t capacity);
    // The size of the calling thread's stack in bytes; 0 when the system cannot say.
    static size_t GetCurrentStackSize();

private:
    static void* Start(void* self);

    pthread_t mThread{};
    SystemThreadEntry mEntry = nullptr;
    void* mpArgument = nullptr;
    size_t mStackSize = 0;
    // The system name, which the thread gives itself first thing: one call there, where
    // naming it from the creating thread goes through the process's task files.
    char mSystemName[kMaxNameLength + 1] = {};
    SyncEvent mStarted{EventReset::Manual};   // released by the owner
    SyncEvent mFinished{EventReset::Manual};  // the body has returned
    bool mbCreated = false;
    bool mbReleased = false;
    bool mbJoined = false;
    bool mbAbandoned = false;  // destroyed before release: the body must not run
};
