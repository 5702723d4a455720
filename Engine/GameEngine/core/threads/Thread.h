#pragma once
// Engine threads. A thread is created and started by Thread::Create with its parameters; its
// body runs with its own record (ThreadData: role, flags, name, scratch block) and ends by
// returning. The owner joins the thread, then deletes it. The static queries describe the
// calling thread and work on any thread, engine-made or not.
#include <cstdint>

#include "core/text/String.h"
#include "core/threads/ThreadData.h"

// The body of an engine thread: runs once with the argument given in the parameters.
using ThreadEntry = void (*)(void* argument);

// How a thread is created.
struct ThreadParams {
    String mName;                       // system and record name; empty gives no name
    ThreadEntry mpEntry = nullptr;
    void* mpArgument = nullptr;
    int32_t mRole = eThreadRole_Other;
    uint32_t mFlags = 0;
    int32_t mPriorityHint = 0;          // scheduling hints, carried but not acted on
    int32_t mProcessorHint = -1;
    uint32_t mStackSize = 8192;         // bytes; the system raises small stacks to 1 MiB
    uint32_t mScratchSize = 8192;       // bytes of the scratch block the thread makes itself
};

class Thread {
public:
    // The owner joins the thread before deleting it; a thread still running is joined here.
    virtual ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Waits without time-out until the thread's body has returned and the thread has let go
    // of its record. Must not be called from the thread itself.
    virtual void Join() = 0;
    // Waits at most `milliseconds` for the body to return (and the record to be let go); false
    // when it still runs. A shutdown that must not hang asks this before it joins.
    virtual bool WaitFor(uint32_t milliseconds) = 0;

    // The thread's record: valid from its start until the thread has been joined; its
    // fields belong to the thread while it runs.
    ThreadData& GetData() { return mData; }
    const ThreadParams& GetParams() const { return mParams; }

    // Creates and starts a thread running params.mpEntry(params.mpArgument). On the new
    // thread, before the entry: its record is set from the parameters (role, flags, name
    // cut to 31 bytes) and it gets a scratch block of params.mScratchSize bytes; after the
    // entry returns, the record's slot destructors run and the scratch block is freed.
    // Returns null, with nothing started, when the entry is null or the thread cannot be
    // created (no memory, too many threads). Initialises the registry when needed.
    static Thread* Create(const ThreadParams& params);
    // Suspends the calling thread for `milliseconds` (0 gives up the rest of its time slice).
    static void Sleep(uint32_t milliseconds);

    // Whether the calling thread initialised the registry.
    static bool IsMainThread();
    // Identifier of the calling thread; never 0.
    static uint32_t GetCurrentThreadId();
    // Role of the calling thread's record, or eThreadRole_None without one.
    static int32_t GetCurrentRole();
    // Whether the calling thread has a record sharing a bit with `mask`.
    static bool CurrentHasFlags(uint32_t mask);
    // The record's name, or "ExternalThread" without a record.
    static const char* GetCurrentName();

    // Gives the calling thread a record from the registry's table when it has none. Returns
    // true when the thread had no record (it has one now, or none when the table is full),
    // false when it already had one, which it keeps.
    static bool AttachExternal();
    // Returns a record taken by AttachExternal to the table (see ThreadRegistry::DetachRecord);
    // only for threads that no longer run engine code.
    static void DetachExternal(ThreadData* record);
    // Gives the calling thread a system name (cut to the system's limit).
    static void NameCurrent(const String& name);

protected:
    explicit Thread(const ThreadParams& params);

    // The start of the body, on the new thread: takes the record and the scratch block.
    void BeginBody();
    // The end of the body, on the new thread: runs the slot destructors, frees the scratch
    // block and lets go of the record.
    void EndBody();

    ThreadData mData;
    ThreadParams mParams;
};
