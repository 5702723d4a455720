#pragma once
// SArray<T,N>: exactly N elements stored back to back inside the object, with no count,
// capacity or header, so the object is N times the element size. Copying copies the N
// elements. Indices are not checked. A new array holds N value-initialised elements (zero for
// plain values).
#include "core/text/MetaTypeName.h"

template <typename T, int N>
class SArray {
public:
    static_assert(N > 0, "an SArray holds at least one element");
    using value_type = T;

    static constexpr int GetSize() { return N; }
    T& operator[](int index) { return mData[index]; }
    const T& operator[](int index) const { return mData[index]; }
    T* GetData() { return mData; }
    const T* GetData() const { return mData; }
    T* begin() { return mData; }
    T* end() { return mData + N; }
    const T* begin() const { return mData; }
    const T* end() const { return mData + N; }

    // Public so that an array can be written as a literal: SArray<int,3>{{1, 2, 3}}.
    T mData[N]{};
};

// Named as stored data knows it: "class SArray<int,3>".
template <typename T, int N>
struct MetaTypeName<SArray<T, N>> {
    static constexpr auto kText = MetaNameTemplate("class SArray", MetaTypeName<T>::kText, MetaNameNumber<N>());
};
