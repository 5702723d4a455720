#pragma once
// The fuzz targets of the replay program (the test build's one program for all of them), each
// harness's entry renamed to a name of its own; the build generates the table.
#include <cstddef>
#include <cstdint>

struct FuzzTarget {
    const char* mpName;
    int (*mpEntry)(const uint8_t* data, size_t size);
};

extern const FuzzTarget kFuzzTargets[];
extern const size_t kFuzzTargetCount;
