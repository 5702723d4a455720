#pragma once
// The per-thread records of an allocator's thread caches (the fixed-size pools', the TLSF
// block caches'): one record per thread, made on the thread's first cached operation, on the
// allocator's list while the thread lives (so that statistics can read every thread's record)
// and handed back when the thread ends.
//
// `Record` has the links mpPrev and mpNext and a static OnThreadEnd(Record*) that gives the
// record's contents back and takes it off the list (Unlink, under the list's lock).
#include <new>

#include "core/memory/EngineHeap.h"
#include "os/sync/CriticalSection.h"

template <class Record>
class ThreadCacheList {
public:
    // The calling thread's record. Null when it has none and `create` is false, once the
    // thread has handed its record back (destructors of other thread-locals may run later),
    // or when the engine heap refuses one. A new record joins the list at `head` under `lock`.
    static Record* ForThisThread(bool create, CriticalSection& lock, Record*& head) {
        Record* record = tRecord;
        if (record != nullptr || !create || tClosed)
            return record;
        return Create(lock, head);
    }

    // Takes a record off the list at `head`; the list's lock is held.
    static void Unlink(Record* record, Record*& head) {
        if (record->mpPrev != nullptr)
            record->mpPrev->mpNext = record->mpNext;
        else
            head = record->mpNext;
        if (record->mpNext != nullptr)
            record->mpNext->mpPrev = record->mpPrev;
    }

private:
    // Hands the thread's record back when the thread ends.
    struct Owner {
        bool mbArmed = false;
        ~Owner() {
            if (tRecord != nullptr) {
                Record::OnThreadEnd(tRecord);
                tRecord->~Record();
                EngineHeap::Free(tRecord);
                tRecord = nullptr;
            }
            tClosed = true;
        }
    };

    static Record* Create(CriticalSection& lock, Record*& head) {
        void* storage = EngineHeap::Alloc(sizeof(Record), alignof(Record));
        if (storage == nullptr)
            return nullptr;
        Record* record = new (storage) Record();
        {
            CriticalSectionGuard guard(lock);
            record->mpNext = head;
            if (record->mpNext != nullptr)
                record->mpNext->mpPrev = record;
            head = record;
        }
        tOwner.mbArmed = true;  // registers the end-of-thread hand-back
        tRecord = record;
        return record;
    }

    static inline thread_local Record* tRecord = nullptr;
    static inline thread_local bool tClosed = false;
    static inline thread_local Owner tOwner;
};
