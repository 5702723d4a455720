#pragma once
// FrameJobGroup: the jobs one frame build starts and must see finished before the frame is
// drawn, with the main-thread work that waits for them. The group holds the frame's own count
// from Init to Finish, so jobs that complete early never make it look finished; each job
// counts itself with AddPending before it is submitted and reports with GetCounter().Complete.
// Finish drops the hold, waits (bounded) for the jobs, then runs the callbacks in the order
// they were added on the calling thread, callbacks added by callbacks included.
#include <cstdint>

#include "core/jobs/JobCompletionCounter.h"

class LinearHeap;

class FrameJobGroup {
public:
    using Callback = void (*)(void* data);

    FrameJobGroup() = default;
    // Drops a hold Finish never dropped and waits (bounded) for jobs still counted.
    ~FrameJobGroup();
    FrameJobGroup(const FrameJobGroup&) = delete;
    FrameJobGroup& operator=(const FrameJobGroup&) = delete;

    // Starts a frame: the callback nodes come from `heap`; the counter is idle but for the
    // group's own hold.
    void Init(LinearHeap* heap);
    void AddPending() { mCounter.AddPending(); }
    JobCompletionCounter& GetCounter() { return mCounter; }
    // Queues `callback(data)` for Finish. False, with a console line, when the heap has no
    // room (or the group was never started): the callback will not run.
    bool AddCallback(Callback callback, void* data);
    // Drops the hold, waits for the counted jobs and runs the callbacks. True when every job
    // reported success in time. A second Finish without Init only runs new callbacks.
    bool Finish(uint32_t milliseconds = JobCompletionCounter::kDefaultWaitMilliseconds);
    int32_t GetCallbackCount() const { return mCallbackCount; }

private:
    struct Node {
        Node* mpPrev;
        Node* mpNext;
        Callback mpCallback;
        void* mpData;
    };

    LinearHeap* mpHeap = nullptr;
    int32_t mCallbackCount = 0;
    Node* mpFirst = nullptr;
    Node* mpLast = nullptr;
    bool mbHeld = false;
    JobCompletionCounter mCounter;
};
