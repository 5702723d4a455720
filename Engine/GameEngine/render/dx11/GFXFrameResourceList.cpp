/*
 * Appends to and joins intrusive doubly linked lists in constant time by relinking the nodes' own
 * pointers, without allocating.
 */
#include "render/dx11/GFXFrameResourceList.h"

void GFXFrameResourceList::Append(GFXFrameResource* resource) {
    resource->mpNext = nullptr;
    resource->mpPrev = mpTail;
    if (mpTail != nullptr)
        mpTail->mpNext = resource;
    else
        mpHead = resource;
    mpTail = resource;
    ++mCount;
}

void GFXFrameResourceList::Splice(GFXFrameResourceList& other) {
    if (other.mCount == 0)
        return;
    if (mpTail == nullptr) {
        *this = other;
    } else {
        mpTail->mpNext = other.mpHead;
        other.mpHead->mpPrev = mpTail;
        mpTail = other.mpTail;
        mCount += other.mCount;
    }
    // Without this, both lists would claim the same nodes.
    other.Clear();
}
