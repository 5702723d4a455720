#include "core/time/Periodic.h"

namespace {

// The global list {count, first, last}.
int32_t sCount = 0;
Periodic* spFirst = nullptr;
Periodic* spLast = nullptr;
// The object the running UpdateAll visits next, kept right when that object leaves the list.
Periodic* spWalkNext = nullptr;

}  // namespace

// A new object joins at the head: objects update newest first, so a manager made at start-up
// updates after every object made later (the ones it may delete during its own update).
Periodic::Periodic() {
    LinkAtHead();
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
    LinkAtHead();
}

void Periodic::LinkAtHead() {
    mpPrev = nullptr;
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
    // Already last: taken out and put back, the walk's next object would be lost when it is
    // this one (a physics state's done callback starting a new motion moves the manager).
    if (mbLinked && spLast == this)
        return;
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

// Objects linked during the walk join at the head, which the walk has passed: their first
// update comes next frame.
void Periodic::UpdateAll() {
    for (Periodic* object = spFirst; object != nullptr;) {
        spWalkNext = object->mpNext;
        object->Update();
        object = spWalkNext;
    }
    spWalkNext = nullptr;
}

int32_t Periodic::GetCount() {
    return sCount;
}
