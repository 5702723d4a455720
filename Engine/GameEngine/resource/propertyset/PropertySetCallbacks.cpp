// Property sets: per-key callbacks and the delivery of changes to them, at once for sets
// flagged eImmediateCallbacks, otherwise in the delivery pass the frame driver runs between
// its update steps.

#include "core/console/ConsoleBase.h"
#include "core/callbacks/FunctionBase.h"
#include "core/callbacks/FunctionImpl.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/propertyset/PropertySet.h"
#include "resource/streams/support/ScratchList.h"
#include "core/text/SymbolTable.h"

namespace {

// Callback cycles of one set per delivery; changes made by the last cycle's callbacks are
// dropped.
constexpr int kMaxDeliveryCycles = 10;
// A pass gives up after this many deliveries per set queued at its start.
constexpr int kPassBoundPerSet = 1500;

}  // namespace

// The pending-callback list: sets in queueing order, each at most once (eChangeQueued).
struct PropertySetCallbackList {
    // The list is threaded through the sets' own mpPrevPending and mpNextPending, so queueing
    // allocates nothing and a set can be taken out of the middle without a search.
    static inline PropertySet* spFirst = nullptr;
    static inline PropertySet* spLast = nullptr;
    static inline int sCount = 0;
    static inline uint32_t sPassCount = 0;

    // Does not look at or set eChangeQueued: the caller tests the bit first and sets it along with
    // this call. Appending a set that is already linked would overwrite its links and cut the
    // list.
    static void Append(PropertySet* set) {
        set->mpPrevPending = spLast;
        set->mpNextPending = nullptr;
        (spLast != nullptr ? spLast->mpNextPending : spFirst) = set;
        spLast = set;
        ++sCount;
    }
    // The set must be linked. An unlinked set has two null links, which here mean first and last,
    // so removing it would empty spFirst and spLast and lose whatever else is queued.
    static void Remove(PropertySet* set) {
        (set->mpPrevPending != nullptr ? set->mpPrevPending->mpNextPending : spFirst) = set->mpNextPending;
        (set->mpNextPending != nullptr ? set->mpNextPending->mpPrevPending : spLast) = set->mpPrevPending;
        set->mpPrevPending = set->mpNextPending = nullptr;
        --sCount;
    }
};

// ---- Registration -------------------------------------------------------------------------

PropertySet::KeyCallbacks* PropertySet::FindKeyCallbacks(const Symbol& key) const {
    for (KeyCallbacks* record = mpFirstKeyCallbacks; record != nullptr; record = record->mpNext)
        if (record->mKey == key)
            return record;
    return nullptr;
}

// Takes over the callback: it ends up in the key's record or is deleted here, and the result is
// true in either case. A key has one record at most, since a new one is made only when the search
// finds none.
bool PropertySet::AddKeyCallback(const Symbol& key, FunctionBase* callback) {
    KeyCallbacks* record = FindKeyCallbacks(key);
    if (record == nullptr) {
        record = new KeyCallbacks();
        if (record == nullptr) {
            delete callback;
            return true;
        }
        record->mKey = key;
        // New records go to the tail, so within a delivery cycle keys are served in the order in
        // which they first got a callback.
        record->mpPrev = mpLastKeyCallbacks;
        (mpLastKeyCallbacks != nullptr ? mpLastKeyCallbacks->mpNext : mpFirstKeyCallbacks) = record;
        mpLastKeyCallbacks = record;
        ++mKeyCallbackCount;
    }
    if (!record->mCallbacks.AddCallback(callback))
        delete callback;
    return true;
}

void PropertySet::FreeKeyCallbacks(KeyCallbacks* record) {
    (record->mpPrev != nullptr ? record->mpPrev->mpNext : mpFirstKeyCallbacks) = record->mpNext;
    (record->mpNext != nullptr ? record->mpNext->mpPrev : mpLastKeyCallbacks) = record->mpPrev;
    --mKeyCallbackCount;
    delete record;
}

// Called after each removal of callbacks and at the end of each delivery, so a record emptied
// during a callback goes when the outermost run ends.
void PropertySet::SweepEmptyKeyCallbacks() {
    // Records emptied while callbacks ran are freed once none runs.
    if (mCallbackDepth > 0)
        return;
    for (KeyCallbacks* record = mpFirstKeyCallbacks; record != nullptr;) {
        // Read before the record may be freed, as its own link is gone afterwards.
        KeyCallbacks* next = record->mpNext;
        if (record->mCallbacks.IsEmpty())
            FreeKeyCallbacks(record);
        record = next;
    }
}

// Frees the records whatever mCallbackDepth says, so it must not be called from one of this set's
// callbacks: the loop that made the call still has to read its record's mpNext.
void PropertySet::ClearKeyCallbacks() {
    while (mpFirstKeyCallbacks != nullptr)
        FreeKeyCallbacks(mpFirstKeyCallbacks);
}

bool PropertySet::RemoveKeyCallback(const Symbol& key, const FunctionBase* probe) {
    KeyCallbacks* record = FindKeyCallbacks(key);
    if (record == nullptr || !record->mCallbacks.RemoveCallback(probe))
        return false;
    SweepEmptyKeyCallbacks();
    return true;
}

// The probe lives on the stack and serves just for comparison; RemoveKeyCallback does not keep it.
bool PropertySet::RemoveFunctionKeyCallback(const Symbol& key, void (*function)(bool)) {
    FunctionImpl<void (*)(bool)> probe(function);
    return RemoveKeyCallback(key, &probe);
}

bool PropertySet::RemoveCallbackFromKeys(const void* object, const Symbol& key) {
    bool removed = false;
    // An empty key matches all records. The removal stands left of the ||, so it still runs for
    // later records once one has removed something.
    for (KeyCallbacks* record = mpFirstKeyCallbacks; record != nullptr; record = record->mpNext)
        if (key.IsEmpty() || record->mKey == key)
            removed = record->mCallbacks.RemoveCallbacksForObject(object) > 0 || removed;
    SweepEmptyKeyCallbacks();
    return removed;
}

// A null probe asks for any callback at all. A record that was emptied during a callback and still
// awaits the sweep counts as having none.
bool PropertySet::HasKeyCallback(const Symbol& key, const FunctionBase* probe) const {
    KeyCallbacks* record = FindKeyCallbacks(key);
    return record != nullptr && !record->mCallbacks.IsEmpty() && (probe == nullptr || record->mCallbacks.Contains(probe));
}

// ---- Change reports -----------------------------------------------------------------------

void PropertySet::MarkKeyChanged(uint32_t change, PropertySet* source, KeyInfo* key) {
    // Tells whether this set has a callback record for the key. Without one the set is neither
    // flushed nor queued, but the change still travels to the children, whose own records may name
    // the key.
    bool found = false;
    if (key != nullptr) {
        if (source != this) {
            // Hidden here when another set provides the key to this one.
            PropertySet* owner = nullptr;
            FindKey(key->mKeyName, true, &owner);
            if (owner != source)
                return;
        }
        if (KeyCallbacks* record = FindKeyCallbacks(key->mKeyName)) {
            record->mbPending = true;
            mChangeState |= eChangeCallbacksPending;
            found = true;
        }
    }
    bool queue = false;
    if (!IsQueuedForCallbacks() && found) {
        // The reason bits are taken when the set is about to be queued. eChangeQueued is masked
        // out because it must be set together with the linking, and eChangeNoImmediate because it
        // concerns this report alone.
        mChangeState |= change & ~uint32_t(eChangeNoImmediate | eChangeQueued);
        queue = true;
    }
    if (mPropertyFlags.Test(eRuntime))
        mChangeState |= eChangeModified;
    if (!mChildList.empty()) {
        // Children may leave while they hear of the change: walk a copy (scratch, not heap:
        // this runs for every animated key every frame).
        ScratchList<PropertySet*> children(int32_t(mChildList.size()));
        for (PropertySet* child : mChildList)
            children.Add(child);
        for (PropertySet* child : children)
            child->MarkKeyChanged(change, source, key);
    }
    // The flush delivers to the children as well, and RunDeliveryCycles takes the set off the
    // pending list if an earlier change had put it there, so nothing is left to queue.
    if (found && mPropertyFlags.Test(eImmediateCallbacks) && (change & eChangeNoImmediate) == 0) {
        FlushCallbacks(true);
        return;
    }
    // Tested a second time because a child with immediate callbacks may have run code during the
    // walk that changed this set and queued it; a second Append would break the list.
    if (queue && !IsQueuedForCallbacks()) {
        mChangeState |= eChangeQueued;
        PropertySetCallbackList::Append(this);
    }
}

// ---- Delivery -----------------------------------------------------------------------------

void PropertySet::LeavePendingList() {
    if (!IsQueuedForCallbacks())
        return;
    PropertySetCallbackList::Remove(this);
    mChangeState &= ~uint32_t(eChangeQueued);
}

int PropertySet::RunDeliveryCycles() {
    int called = 0;
    // While the depth is above zero, records emptied by a callback stay allocated, so the walk
    // below can still follow mpNext after the call returns.
    ++mCallbackDepth;
    for (int cycle = 0; cycle < kMaxDeliveryCycles && (mChangeState & eChangeCallbacksPending) != 0; ++cycle) {
        // Cleared before the walk, so that a change made by a callback sets it again and asks for
        // another cycle. If a callback of the first record changes the second record's key, that
        // key is still served in this cycle; the other way round, it waits for the next one.
        mChangeState &= ~uint32_t(eChangeCallbacksPending);
        for (KeyCallbacks* record = mpFirstKeyCallbacks; record != nullptr; record = record->mpNext) {
            if (!record->mbPending)
                continue;
            // Cleared before the call, so a callback that changes its own key marks it again
            // rather than having the new mark wiped.
            record->mbPending = false;
            called += CallKeyCallbacks(record->mKey, record);
        }
    }
    if ((mChangeState & eChangeCallbacksPending) != 0) {
        // Callbacks that keep changing keys: what the last cycle changed is dropped, silently.
        for (KeyCallbacks* record = mpFirstKeyCallbacks; record != nullptr; record = record->mpNext)
            record->mbPending = false;
        mChangeState &= ~uint32_t(eChangeCallbacksPending);
    }
    --mCallbackDepth;
    SweepEmptyKeyCallbacks();
    // The set stays linked until its callbacks are done, so changes they make to it do not queue
    // it again. FlushPendingCallbacks relies on this unlinking to move on to the next set.
    LeavePendingList();
    return called;
}

int PropertySet::FlushCallbacks(bool recurseChildren) {
    const int called = RunDeliveryCycles();
    // The queued bit is kept back because it stands for membership in the list: a child that
    // received it would count as queued without being linked, and later reports would not append
    // it.
    const uint32_t delivered = mChangeState & ~uint32_t(eChangeQueued);
    const bool keepModified = mPropertyFlags.Test(eRuntime) && (mChangeState & eChangeModified) != 0;
    mChangeState = keepModified ? uint32_t(eChangeModified) : 0u;
    if (recurseChildren && !mChildList.empty()) {
        ScratchList<PropertySet*> children(int32_t(mChildList.size()));
        for (PropertySet* child : mChildList)
            children.Add(child);
        // The children take the delivered state, the modified mark included: a runtime child
        // of a modified set counts as modified too.
        for (PropertySet* child : children) {
            child->mChangeState |= delivered;
            child->FlushCallbacks(true);
        }
    }
    // Counts this set's calls; those of the children are not added.
    return called;
}

void PropertySet::FlushPendingCallbacks() {
    ++PropertySetCallbackList::sPassCount;
    const int queued = PropertySetCallbackList::sCount;
    // Sets queued by callbacks join at the tail and are served in the same pass. With 2 sets
    // queued at the start, the pass stops after 3000 deliveries and what remains stays queued for
    // the next one; with none queued, just the pass count moves.
    for (int i = 0; i < kPassBoundPerSet * queued && PropertySetCallbackList::spFirst != nullptr; ++i) {
        PropertySet* set = PropertySetCallbackList::spFirst;
        set->RunDeliveryCycles();
        const bool keepModified = set->mPropertyFlags.Test(eRuntime) && (set->mChangeState & eChangeModified) != 0;
        set->mChangeState = keepModified ? uint32_t(eChangeModified) : 0u;
    }
}

uint32_t PropertySet::GetDeliveryPassCount() {
    return PropertySetCallbackList::sPassCount;
}

int PropertySet::CallKeyCallbacks(const Symbol& key, KeyCallbacks* record) {
    if (record == nullptr && (record = FindKeyCallbacks(key)) == nullptr)
        return 0;
    KeyInfo* info = nullptr;
    PropertySet* owner = nullptr;
    FindKeyInfo(key, &info, &owner, eFindSearchParents);
    if (info == nullptr || !info->mValue.HasValue())
        return 0;
    // The key may belong to a parent, and a callback may lead back to the same key. Only the
    // outermost call clears the flag and carries out a pending removal, so the value outlives the
    // callbacks that were handed its data.
    const bool wasInCallback = info->mFlags.Test(eKeyInCallback);
    info->mFlags.Set(eKeyInCallback);
    ++mCallbackDepth;
    // Every callback sees the value as it is now, not as it was when it changed.
    const int called = record->mCallbacks.Call(info->mValue.GetData(), info->mValue.GetType());
    --mCallbackDepth;
    if (!wasInCallback) {
        info->mFlags.Clear(eKeyInCallback);
        if (info->mFlags.Test(eKeyRemovePending))
            owner->RemoveKey(key);
    }
    return called;
}

// ---- Firing on demand ---------------------------------------------------------------------

template <class Call>
void PropertySet::FireFiltered(Call call) {
    bool anySkipped = false;
    ++mCallbackDepth;
    for (int cycle = 0; cycle < kMaxDeliveryCycles; ++cycle) {
        int calledInCycle = 0;
        for (KeyCallbacks* record = mpFirstKeyCallbacks; record != nullptr; record = record->mpNext) {
            if (record->mCallbacks.IsEmpty())
                continue;
            // The first cycle visits all records with callbacks, pending or not, and notes the
            // mark each had; later cycles visit just those marked pending.
            if (cycle == 0)
                record->mbPendingSaved = record->mbPending;
            else if (!record->mbPending)
                continue;
            PropertySet* owner = nullptr;
            KeyInfo* info = FindKey(record->mKey, true, &owner);
            if (info == nullptr || owner->mPropertyFlags.Test(eTransient))
                continue;
            bool skipped = false;
            const int called = call(record->mCallbacks, info, &skipped);
            anySkipped = anySkipped || skipped;
            if (called > 0) {
                record->mbPending = false;
                // Example: a pending key has listeners A and B, and the filter admits A. A is
                // called and the mark is cleared, but the saved mark stays and is put back below,
                // so the next delivery calls both.
                if (!skipped)
                    record->mbPendingSaved = false;
            }
            calledInCycle += called;
        }
        if (calledInCycle == 0)
            break;
    }
    --mCallbackDepth;
    if (anySkipped) {
        // Listeners the filter left out still hear of pending changes in the next delivery.
        for (KeyCallbacks* record = mpFirstKeyCallbacks; record != nullptr; record = record->mpNext)
            record->mbPending = record->mbPending || record->mbPendingSaved;
    }
    SweepEmptyKeyCallbacks();
}

void PropertySet::FireKeyCallbacks() {
    FireFiltered([](Callbacks& callbacks, KeyInfo* info, bool*) {
        // A key without a value counts as no call, so its pending mark is left alone.
        return info->mValue.HasValue() ? callbacks.Call(info->mValue.GetData(), info->mValue.GetType()) : 0;
    });
}

void PropertySet::FireAllKeyCallbacks(const void* object) {
    FireFiltered([object](Callbacks& callbacks, KeyInfo* info, bool* pSkipped) {
        return callbacks.CallForObject(object, info->mValue.GetData(), info->mValue.GetType(), pSkipped);
    });
}

void PropertySet::FireKeyCallbacksForObjects(const Set<void*>& objects) {
    FireFiltered([&objects](Callbacks& callbacks, KeyInfo* info, bool* pSkipped) {
        return callbacks.CallForObjects(&objects, info->mValue.GetData(), info->mValue.GetType(), pSkipped);
    });
}

// ---- Engine start-up and shutdown ---------------------------------------------------------

namespace {

void OnCallbacksForUnchangedKeys(bool enabled) {
    gbCallbacksForUnchangedKeys = enabled;
}

const Symbol& UnchangedKeysPreference() {
    static const Symbol sKey("Enable Callbacks For Unchanged Key Sets");
    return sKey;
}

}  // namespace

void PropertySet::Initialize(const Handle<PropertySet>& preferences) {
    if (PropertySet* prefs = preferences.GetObject())
        prefs->AddKeyCallback(UnchangedKeysPreference(), new FunctionImpl<void (*)(bool)>(&OnCallbacksForUnchangedKeys));
}

void PropertySet::Shutdown(const Handle<PropertySet>& preferences) {
    // Takes the object only if the preferences are still loaded; otherwise there is nothing to
    // unregister from.
    if (PropertySet* prefs = preferences.IsLoaded() ? preferences.GetObject() : nullptr)
        prefs->RemoveFunctionKeyCallback(UnchangedKeysPreference(), &OnCallbacksForUnchangedKeys);
}
