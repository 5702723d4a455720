#pragma once
// A range of whole numbers, "min" then "max" (32-bit each), as language data stores it; its
// array, DCArray<Range>, has the array family's operations (equal when the sizes and every pair
// of elements are).
#include <cstdint>

#include "core/text/MetaTypeName.h"
#include "meta/reflection/descriptions/TypeDescription.h"

struct Range {
    int32_t min = 0;
    int32_t max = 0;

    bool operator==(const Range& other) const { return min == other.min && max == other.max; }
    bool operator!=(const Range& other) const { return !(*this == other); }
};

KV_META_STRUCT_NAME(Range)
KV_META_DECLARE_TYPE(Range)
