#include "dialog/runtime/base/DlgRequestQueue.h"

DlgRequestQueue& DlgRequestQueue::operator=(const DlgRequestQueue& other) {
    if (this != &other)
        CopyFrom(other);
    return *this;
}

DlgRequest* DlgRequestQueue::Insert(int32_t type, int32_t priority) {
    auto* request = new DlgRequest();
    request->mType = type;
    request->mPriority = priority;
    DlgRequest* before = mpHead;
    while (before != nullptr && before->mPriority >= priority)
        before = before->mpNext;
    if (before == nullptr) {
        request->mpPrev = mpTail;
        if (mpTail != nullptr)
            mpTail->mpNext = request;
        else
            mpHead = request;
        mpTail = request;
    } else {
        request->mpNext = before;
        request->mpPrev = before->mpPrev;
        if (before->mpPrev != nullptr)
            before->mpPrev->mpNext = request;
        else
            mpHead = request;
        before->mpPrev = request;
    }
    ++mCount;
    return request;
}

void DlgRequestQueue::Pop() {
    DlgRequest* head = mpHead;
    if (head == nullptr)
        return;
    mpHead = head->mpNext;
    if (mpHead != nullptr)
        mpHead->mpPrev = nullptr;
    else
        mpTail = nullptr;
    --mCount;
    delete head;
}

void DlgRequestQueue::Clear() {
    while (mpHead != nullptr)
        Pop();
    mCount = 0;
}

void DlgRequestQueue::CopyFrom(const DlgRequestQueue& other) {
    Clear();
    for (const DlgRequest* request = other.mpHead; request != nullptr; request = request->mpNext)
        Insert(request->mType, request->mPriority);
}

void PtrModifyRefCount(DlgRequestQueueRef* ref, int delta) {
    if (ref->mRefCount.Modify(delta) == 0 && delta < 0)
        delete ref;
}
