#include "core/time/Periodic.h"

namespace {

// The global list {count, first, last}.
int32_t sCount = 0;
Periodic* spFirst = nullptr;
Periodic* spLast = nullptr;
// The object the running UpdateAll visits next, kept right when that object leaves the list.
Periodic* spWalkNext = nullptr;

}  // namespace

Periodic::Periodic() {
    mpPrev = spLast;
    if (spLast != nullptr)
        spLast->mpNext = this;
    else
        spFirst = this;
    spLast = this;
    mbLinked = true;
    ++sCount;
}

Periodic::~Periodic() {
    RemoveFromList();
}

bool Periodic::RemoveFromList() {
    if (!mbLinked)
        return false;
    if (spWalkNext == this)
        spWalkNext = mpNext;
    (mpPrev != nullptr ? mpPrev->mpNext : spFirst) = mpNext;
    (mpNext != nullptr ? mpNext->mpPrev : spLast) = mpPrev;
    mpPrev = nullptr;
    mpNext = nullptr;
    mbLinked = false;
    --sCount;
    return true;
}

void Periodic::MoveToHead() {
    RemoveFromList();
    mpNext = spFirst;
    if (spFirst != nullptr)
        spFirst->mpPrev = this;
    else
        spLast = this;
    spFirst = this;
    mbLinked = true;
    ++sCount;
}

void Periodic::MoveToTail() {
    RemoveFromList();
    mpPrev = spLast;
    if (spLast != nullptr)
        spLast->mpNext = this;
    else
        spFirst = this;
    spLast = this;
    mbLinked = true;
    ++sCount;
}

void Periodic::UpdateAll() {
    Periodic* last = spLast;
    for (Periodic* object = spFirst; object != nullptr;) {
        spWalkNext = object == last ? nullptr : object->mpNext;
        object->Update();
        object = spWalkNext;
    }
    spWalkNext = nullptr;
}

int32_t Periodic::GetCount() {
    return sCount;
}
