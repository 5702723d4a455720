/*
 * Reads one typed key of a property set on the main thread, whichever thread asks. GetOnMainThread
 * checks the pointers, then runs Lookup itself or queues an action that does and waits for it. The
 * public overloads only choose the type.
 */
#include "resource/propertyset/EnsureGetKeyValue.h"

#include "core/threads/Thread.h"
#include "resource/propertyset/PropertySet.h"
#include "resource/queued/MTQueuedActionQueue.h"

template <class T>
typename EnsureGetKeyValue<T>::Result EnsureGetKeyValue<T>::Lookup(PropertySet* set, const Symbol* key) {
    Result result;
    // The parents are searched too. The value is copied into the result, so the caller holds no
    // pointer into the set afterwards.
    const T* value = set != nullptr && key != nullptr ? set->GetKeyValue<T>(*key, true) : nullptr;
    if (value != nullptr) {
        result.mbFound = true;
        result.mValue = *value;
    }
    return result;
}

// Lookup's body is visible only here, so these instantiations supply what the header declares
// extern.
template class EnsureGetKeyValue<int>;
template class EnsureGetKeyValue<float>;
template class EnsureGetKeyValue<bool>;
template class EnsureGetKeyValue<String>;

namespace {

template <class T>
bool GetOnMainThread(PropertySet* set, const Symbol* key, T* pOutValue) {
    if (set == nullptr || key == nullptr || pOutValue == nullptr)
        return false;
    using Action = EnsureGetKeyValue<T>;
    // Queueing from the main thread would make it wait for an action that it has to run itself.
    if (Thread::IsMainThread()) {
        const typename Action::Result result = Action::Lookup(set, key);
        if (result.mbFound)
            *pOutValue = result.mValue;
        return result.mbFound;
    }
    const int32_t serial = MTQueuedAction::QueueAndWait(Ptr<MTQueuedAction>(new Action(set, key)));
    // `result` points into the finished action, so `completed` must stay in scope until the value
    // is copied.
    Ptr<MTQueuedAction> completed;
    const auto* result = static_cast<const typename Action::Result*>(MTQueuedActions_GetCompletedResult(&completed, serial));
    if (result == nullptr || !result->mbFound)
        return false;
    *pOutValue = result->mValue;
    return true;
}

}  // namespace

bool GetKeyValueOnMainThread(PropertySet* set, const Symbol* key, int* pOutValue) {
    return GetOnMainThread(set, key, pOutValue);
}

bool GetKeyValueOnMainThread(PropertySet* set, const Symbol* key, float* pOutValue) {
    return GetOnMainThread(set, key, pOutValue);
}

bool GetKeyValueOnMainThread(PropertySet* set, const Symbol* key, bool* pOutValue) {
    return GetOnMainThread(set, key, pOutValue);
}

bool GetKeyValueOnMainThread(PropertySet* set, const Symbol* key, String* pOutValue) {
    return GetOnMainThread(set, key, pOutValue);
}
