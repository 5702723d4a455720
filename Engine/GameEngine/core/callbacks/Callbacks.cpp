/*
 * Keeps callbacks in a ring reached through its last element, so both appending and finding the
 * first take one step. Additions and removals relink the ring, and a null link marks a callback
 * that is in no list. The calling methods all go through Walk and differ only in what they do at
 * each callback.
 */
#include "core/callbacks/Callbacks.h"

#include "core/console/ErrorMacros.h"
#include "core/callbacks/FunctionBase.h"

Callbacks::~Callbacks() {
    Clear();
}

FunctionBase* Callbacks::GetFirst() const {
    return mpLast != nullptr ? mpLast->mpNext : nullptr;
}

int32_t Callbacks::GetCount() const {
    if (mpLast == nullptr)
        return 0;
    int32_t count = 0;
    const FunctionBase* callback = mpLast;
    do {
        ++count;
        callback = callback->mpNext;
    } while (callback != mpLast);
    return count;
}

void Callbacks::Clear() {
    if (mpLast == nullptr)
        return;
    // Empty the list first, so that a destructor looking at it finds it consistent.
    FunctionBase* callback = mpLast->mpNext;
    // Cuts the ring into a chain that ends in null, which is what stops the loop below.
    mpLast->mpNext = nullptr;
    mpLast = nullptr;
    while (callback != nullptr) {
        FunctionBase* next = callback->mpNext;
        callback->mpNext = nullptr;
        delete callback;
        callback = next;
    }
}

bool Callbacks::HasCallback(const FunctionBase* probe) const {
    if (mpLast == nullptr || probe == nullptr)
        return false;
    const FunctionBase* callback = mpLast;
    // Steps before it tests, so the search runs from the first callback to the last.
    do {
        callback = callback->mpNext;
        if (callback->Equals(*probe))
            return true;
    } while (callback != mpLast);
    return false;
}

bool Callbacks::AddCallback(FunctionBase* callback) {
    KV_FAIL_COND_V_MSG(callback == nullptr, false, "Null callback added to a callback list");
    // Even a lone callback links to itself, so a non-null link means it is already in a list.
    KV_FAIL_COND_V_MSG(callback->mpNext != nullptr, false, "Callback added to a second callback list");
    if (mpLast == nullptr) {
        callback->mpNext = callback;
    } else {
        // With A, B in the list and C added: C links to A, B links to C, and C becomes the last.
        callback->mpNext = mpLast->mpNext;
        mpLast->mpNext = callback;
    }
    mpLast = callback;
    return true;
}

void Callbacks::Unlink(FunctionBase* previous, FunctionBase* callback) {
    if (previous == callback) {
        mpLast = nullptr;  // it was the only one
    } else {
        // When the last callback goes, the one before it takes over the link to the first, so it
        // can serve as the new last.
        previous->mpNext = callback->mpNext;
        if (callback == mpLast)
            mpLast = previous;
    }
    callback->mpNext = nullptr;
}

bool Callbacks::RemoveCallback(const FunctionBase* probe) {
    if (mpLast == nullptr || probe == nullptr)
        return false;
    // Starting at the last callback gives the first one a predecessor, which Unlink needs because
    // links run one way.
    FunctionBase* previous = mpLast;
    do {
        FunctionBase* callback = previous->mpNext;
        if (callback->Equals(*probe)) {
            Unlink(previous, callback);
            delete callback;
            return true;
        }
        previous = callback;
    } while (previous != mpLast);
    return false;
}

int32_t Callbacks::RemoveCallbacksForObject(const void* object) {
    if (mpLast == nullptr || object == nullptr)
        return 0;
    int32_t removed = 0;
    FunctionBase* const last = mpLast;
    // Stays on the latest callback kept. If both of A, B match, removing A leaves B linked to
    // itself with previous still B, so Unlink then sees a lone callback and empties the list.
    FunctionBase* previous = mpLast;
    FunctionBase* callback = mpLast->mpNext;
    for (;;) {
        const bool wasLast = callback == last;
        FunctionBase* next = callback->mpNext;
        if (callback->GetBoundObject() == object) {
            Unlink(previous, callback);
            delete callback;
            ++removed;
        } else {
            previous = callback;
        }
        if (wasLast || mpLast == nullptr)
            break;
        callback = next;
    }
    return removed;
}

template <class Visit>
int32_t Callbacks::Walk(Visit visit) {
    if (mpLast == nullptr)
        return 0;
    int32_t called = 0;
    FunctionBase* callback = mpLast->mpNext;
    for (;;) {
        FunctionBase* next = callback->mpNext;
        // Read before the visit, since the callback may be deleted during it. In A, B, a callback
        // C added while A runs is still reached, because mpLast is C by the time B is tested.
        const bool wasLast = callback == mpLast;
        visit(callback);
        ++called;
        if (wasLast || mpLast == nullptr)
            break;
        callback = next;
    }
    return called;
}

int32_t Callbacks::Call(void* argument, MetaClassDescription* type) {
    return Walk([&](FunctionBase* callback) { callback->Call(argument, type); });
}

int32_t Callbacks::CallWith4(uint64_t a, uint64_t b, uint64_t c, uint64_t d) {
    return Walk([&](FunctionBase* callback) { callback->CallWith4(a, b, c, d); });
}

int32_t Callbacks::CallMatching(bool (*match)(const void* object, const void* context), const void* context,
                                void* argument, MetaClassDescription* type, bool* pOutSkipped) {
    // Counted apart from Walk's result, which includes the callbacks passed over.
    int32_t called = 0;
    bool skipped = false;
    Walk([&](FunctionBase* callback) {
        if (match(callback->GetBoundObject(), context)) {
            callback->Call(argument, type);
            ++called;
        } else {
            skipped = true;
        }
    });
    // Written on every call, so an empty list or one where all matched sets the flag to false.
    if (pOutSkipped != nullptr)
        *pOutSkipped = skipped;
    return called;
}

int32_t Callbacks::CallForObject(const void* object, void* argument, MetaClassDescription* type, bool* pOutSkipped) {
    // The null test keeps a null `object` from matching callbacks bound to nothing; those count as
    // skipped.
    return CallMatching([](const void* bound, const void* wanted) { return bound != nullptr && bound == wanted; },
                        object, argument, type, pOutSkipped);
}
