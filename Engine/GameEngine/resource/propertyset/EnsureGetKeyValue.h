#pragma once
// Property reads for threads other than the main thread. Property sets belong to the main
// thread, so a worker that needs a key's value hands the lookup over as a queued action, sleeps
// until the main thread ran it, and reads the {found, value} result block back by its serial.
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "resource/queued/MTQueuedAction.h"

class PropertySet;

// Looks `*mpKey` up in the set and its parents; found only when the key holds a value of
// exactly type T (int, float, bool or String).
template <class T>
class EnsureGetKeyValue final : public MTQueuedAction {
public:
    struct Result {
        bool mbFound = false;
        T mValue{};
    };

    EnsureGetKeyValue(PropertySet* set, const Symbol* key) : mpSet(set), mpKey(key) {}
    void Run() override { mResult = Lookup(mpSet, mpKey); }
    void* GetResult() override { return &mResult; }

    // The lookup itself, for a caller on the main thread.
    static Result Lookup(PropertySet* set, const Symbol* key);

private:
    PropertySet* mpSet;   // kept alive by the waiting caller
    const Symbol* mpKey;  // likewise
    Result mResult;
};

extern template class EnsureGetKeyValue<int>;
extern template class EnsureGetKeyValue<float>;
extern template class EnsureGetKeyValue<bool>;
extern template class EnsureGetKeyValue<String>;

// The value of `*key` in `set` (parents searched) from any thread: looked up at once on the main
// thread, else through the plain queue while the caller waits. False, with *pOutValue unchanged,
// when the key is missing, holds another type, or its result was pushed out of the completed
// list before it could be read.
bool GetKeyValueOnMainThread(PropertySet* set, const Symbol* key, int* pOutValue);
bool GetKeyValueOnMainThread(PropertySet* set, const Symbol* key, float* pOutValue);
bool GetKeyValueOnMainThread(PropertySet* set, const Symbol* key, bool* pOutValue);
bool GetKeyValueOnMainThread(PropertySet* set, const Symbol* key, String* pOutValue);
