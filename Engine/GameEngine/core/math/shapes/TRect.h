#pragma once
// An axis-aligned rectangle given by its four edges, in the order the stored form keeps them:
// left, right, top, bottom.
#include "core/text/MetaTypeName.h"

template <class T>
struct TRect {
    T left = T();
    T right = T();
    T top = T();
    T bottom = T();

    constexpr T Width() const { return right - left; }
    constexpr T Height() const { return bottom - top; }
    constexpr bool operator==(const TRect&) const = default;
};

template <class T>
struct MetaTypeName<TRect<T>> {
    static constexpr auto kText = MetaNameTemplate("class TRect", MetaTypeName<T>::kText);
};
