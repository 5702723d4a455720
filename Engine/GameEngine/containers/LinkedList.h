#pragma once
// LinkedList<T,N>: an intrusive doubly linked list of T records that carry their own links,
// `mpPrev` and `mpNext`, ahead of their data. The list is three fields: the count, the first
// and the last record. It owns nothing: records are allocated and freed by the list's user,
// and copying a list copies the three fields as they are (both lists then name the same
// records), as stored data describes it. N tells lists of one record type apart.
#include <cstdint>

#include "core/MetaTypeName.h"

template <class T, int N>
class LinkedList {
public:
    int32_t GetCount() const { return mCount; }
    bool IsEmpty() const { return mpFirst == nullptr; }
    T* GetFirst() const { return mpFirst; }
    T* GetLast() const { return mpLast; }

    // Links `record` behind the last one.
    void AddTail(T* record) {
        record->mpPrev = mpLast;
        record->mpNext = nullptr;
        if (mpLast != nullptr)
            mpLast->mpNext = record;
        else
            mpFirst = record;
        mpLast = record;
        ++mCount;
    }

    // Unlinks `record`, which must be in this list; it is not freed.
    void Remove(T* record) {
        if (record->mpPrev != nullptr)
            record->mpPrev->mpNext = record->mpNext;
        else
            mpFirst = record->mpNext;
        if (record->mpNext != nullptr)
            record->mpNext->mpPrev = record->mpPrev;
        else
            mpLast = record->mpPrev;
        record->mpPrev = record->mpNext = nullptr;
        --mCount;
    }

    // Forgets every record without touching them.
    void Reset() {
        mCount = 0;
        mpFirst = mpLast = nullptr;
    }

private:
    int32_t mCount = 0;
    T* mpFirst = nullptr;
    T* mpLast = nullptr;
};

template <class T, int N>
struct MetaTypeName<LinkedList<T, N>> {
    static constexpr auto kText = MetaNameTemplate("class LinkedList", MetaTypeName<T>::kText, MetaNameNumber<N>());
};
