#pragma once
// LinkedList<T,N>: an intrusive doubly linked list {count, head, tail} of T records that carry
// their own links, `mpPrev` and `mpNext`, in their first two words, so moving a record or a
// whole list never allocates. The list owns nothing: records are allocated and freed by its
// user, and copying a list copies the three fields as they are (both lists then name the same
// records), as stored data describes it. N tells lists of one record type apart. Lists change
// hands between threads by being swapped out under their owner's lock.
#include <cstdint>

#include "core/text/MetaTypeName.h"

template <class T, int N = 0>
class LinkedList {
public:
    int32_t GetCount() const { return mCount; }
    bool IsEmpty() const { return mpHead == nullptr; }
    T* GetFirst() const { return mpHead; }
    T* GetLast() const { return mpTail; }

    // Links `record` behind the last one.
    void Append(T* record) {
        record->mpNext = nullptr;
        record->mpPrev = mpTail;
        if (mpTail != nullptr)
            mpTail->mpNext = record;
        else
            mpHead = record;
        mpTail = record;
        ++mCount;
    }
    void AddTail(T* record) { Append(record); }

    // Links `record` ahead of the first one.
    void Prepend(T* record) {
        record->mpPrev = nullptr;
        record->mpNext = mpHead;
        if (mpHead != nullptr)
            mpHead->mpPrev = record;
        else
            mpTail = record;
        mpHead = record;
        ++mCount;
    }

    // Unlinks `record`; it is not freed. An inner record whose links are not both set is not
    // in the list: false, and nothing changes. The ends are always unlinked.
    bool Remove(T* record) {
        const bool atHead = record == mpHead;
        const bool atTail = record == mpTail;
        if (!atHead && !atTail && (record->mpPrev == nullptr || record->mpNext == nullptr))
            return false;
        if (atHead)
            mpHead = static_cast<T*>(record->mpNext);
        else
            record->mpPrev->mpNext = record->mpNext;
        if (atTail)
            mpTail = static_cast<T*>(record->mpPrev);
        else
            record->mpNext->mpPrev = record->mpPrev;
        record->mpPrev = record->mpNext = nullptr;
        --mCount;
        return true;
    }

    // Links `record` (in no list) in front of `before`, a record of this list.
    void InsertBefore(T* record, T* before) {
        if (before == mpHead) {
            Prepend(record);
            return;
        }
        record->mpNext = before;
        record->mpPrev = before->mpPrev;
        before->mpPrev->mpNext = record;
        before->mpPrev = record;
        ++mCount;
    }

    T* PopHead() {
        T* record = mpHead;
        if (record != nullptr)
            Remove(record);
        return record;
    }

    // Moves every record of `other` to the end of this list; `other` is left empty.
    void Splice(LinkedList& other) {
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
        other.Clear();
    }

    // Forgets every record without touching them.
    void Clear() { *this = LinkedList(); }
    void Reset() { Clear(); }

    int32_t mCount = 0;
    T* mpHead = nullptr;
    T* mpTail = nullptr;
};

template <class T, int N>
struct MetaTypeName<LinkedList<T, N>> {
    static constexpr auto kText = MetaNameTemplate("class LinkedList", MetaTypeName<T>::kText, MetaNameNumber<N>());
};
