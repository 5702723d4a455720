#pragma once
// Closed range of values; both ends zero (value-initialised) by default.

template <class T>
struct TRange {
    T min{};
    T max{};
};
