#pragma once
// The renderer's intrusive list {count, head, tail}: elements carry their own links (mpPrev,
// mpNext) in their first two words, so moving an element or a whole list never allocates.
// Lists change hands between threads by being swapped out under their owner's lock.
#include <cstdint>

template <class T>
struct LinkedList {
    int32_t mCount = 0;
    T* mpHead = nullptr;
    T* mpTail = nullptr;

    bool IsEmpty() const { return mCount == 0; }
    void Clear() { *this = {}; }

    void Append(T* element) {
        element->mpNext = nullptr;
        element->mpPrev = mpTail;
        if (mpTail != nullptr)
            mpTail->mpNext = element;
        else
            mpHead = element;
        mpTail = element;
        ++mCount;
    }

    void Prepend(T* element) {
        element->mpPrev = nullptr;
        element->mpNext = mpHead;
        if (mpHead != nullptr)
            mpHead->mpPrev = element;
        else
            mpTail = element;
        mpHead = element;
        ++mCount;
    }

    // Unlinks an element of this list. An inner element whose links are not both set is not
    // in the list: false, and nothing changes. The ends are always unlinked.
    bool Remove(T* element) {
        const bool atHead = element == mpHead;
        const bool atTail = element == mpTail;
        if (!atHead && !atTail && (element->mpPrev == nullptr || element->mpNext == nullptr))
            return false;
        if (atHead)
            mpHead = static_cast<T*>(element->mpNext);
        else
            element->mpPrev->mpNext = element->mpNext;
        if (atTail)
            mpTail = static_cast<T*>(element->mpPrev);
        else
            element->mpNext->mpPrev = element->mpPrev;
        element->mpPrev = element->mpNext = nullptr;
        --mCount;
        return true;
    }

    T* PopHead() {
        T* element = mpHead;
        if (element != nullptr)
            Remove(element);
        return element;
    }

    // Moves every element of `other` to the end of this list; `other` is left empty.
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
};
