#pragma once
// Test helper: the streams of a CompressedTransformKeys track of one key, spelled field by
// field.
#include "animation/compressed/BitPacker.h"

namespace transformkeys {

// The value stream: one Transform key, rotation x width 1 q = 1 and w width 0 (the rotation
// (0.5, 0, 0, 1) normalised), translation y width 2 q = 0 with a raw scale of 0.5 (-0.5).
inline BitPacker OneKeyValues() {
    BitPacker v;
    v.Put(1, 14);
    for (int i = 0; i < 7; ++i)
        v.Put(2, 3);
    v.Put(1, 4).Put(15, 4).Put(0, 3).Put(1, 2).Put(0, 1);
    v.Put(0, 1).Put(1, 2).Put(0, 2).Put(0, 2).Put(0, 2).Put(0, 2).Put(2, 2).Put(0, 2);
    v.Put(1, 1).PutFloat(0.5f);
    v.Put(1, 1).Put(0, 2);  // key: rotation x q = 1, translation y q = 0
    return v;
}

// The time stream: one key at time 0 (header W = 1, L = 1, Q = 1, scale index 5; a signed
// block of width 0).
inline BitPacker OneKeyTime() {
    BitPacker p;
    p.Put(1, 3).Put(0, 3).Put(1, 4).Put(5, 3).Put(1, 1).Put(0, 1).Put(1, 1);
    return p;
}

}  // namespace transformkeys
