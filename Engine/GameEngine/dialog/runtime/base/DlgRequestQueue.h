#pragma once
// The requests through which the nodes of a running dialog ask its instance to jump, cancel
// the current node, stop or halt an evaluation run. The queue is kept in priority order
// (higher first, equal priorities in arrival order); the instance acts on the front request
// only. Every context of one run shares the queue through a DlgRequestQueueRef.
//
//   type  meaning                     priority its senders use
//   1     jump                        500 ("jump to node id", "jump to node dlg",
//                                          "pending nodes post jump")
//   2     cancel the current node     500
//   3     stop the instance           1000
//   4     halt an evaluation run      2000
#include <cstdint>

#include "core/base/Ptr.h"
#include "resource/propertyset/PropertySet.h"
#include "dialog/runtime/base/DlgRuntimeRefCounts.h"

class DlgRequest {
public:
    enum Type : int32_t { eJump = 1, eCancelNode = 2, eStop = 3, eHalt = 4 };
    enum Priority : int32_t { ePriorityJump = 500, ePriorityCancel = 500, ePriorityStop = 1000, ePriorityHalt = 2000 };

    DlgRequest* mpPrev = nullptr;
    DlgRequest* mpNext = nullptr;
    int32_t mType = 0;
    int32_t mPriority = 0;
    PropertySet mParams;
};

class DlgRequestQueue {
public:
    DlgRequestQueue() = default;
    // A copy holds requests of the same types and priorities, with empty parameter sets.
    DlgRequestQueue(const DlgRequestQueue& other) { CopyFrom(other); }
    DlgRequestQueue& operator=(const DlgRequestQueue& other);
    ~DlgRequestQueue() { Clear(); }

    // A new request with empty parameters, before the first one of strictly lower priority.
    DlgRequest* Insert(int32_t type, int32_t priority);
    DlgRequest* Front() const { return mCount > 0 ? mpHead : nullptr; }
    void Pop();
    void Clear();
    int32_t GetCount() const { return mCount; }

private:
    void CopyFrom(const DlgRequestQueue& other);

    int32_t mCount = 0;
    DlgRequest* mpHead = nullptr;
    DlgRequest* mpTail = nullptr;
};

// The run's shared queue: counted, the queue made on first use and freed with the last count.
class DlgRequestQueueRef {
public:
    ~DlgRequestQueueRef() { delete mpQueue; }
    DlgRequestQueue* GetQueue() {
        if (mpQueue == nullptr)
            mpQueue = new DlgRequestQueue();
        return mpQueue;
    }
    bool HasQueue() const { return mpQueue != nullptr; }
    void ReplaceQueue(DlgRequestQueue* queue) {
        delete mpQueue;
        mpQueue = queue;
    }

    friend void PtrModifyRefCount(DlgRequestQueueRef* ref, int delta);

private:
    AtomicRefCount mRefCount;
    DlgRequestQueue* mpQueue = nullptr;
};

// What SaveRequests keeps: whether the run had a queue, and a copy of it.
struct DlgRequestSnapshot {
    bool mbHadQueue = false;
    DlgRequestQueue mQueue;
};
