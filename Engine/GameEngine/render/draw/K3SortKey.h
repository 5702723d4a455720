#pragma once
// Draw-item sort keys: one unsigned 64-bit key per item, issued in ascending order. From the
// top: bits 62-63 the key's group, 46-61 the layer (clamped to -32768..32767, stored plus
// 32768), then the depth (10 bits at 36-45, or 12 bits at 34-45 in the fine-depth keys) and a
// sub-order (0-1023 at 26-35) or object identities. Depth is the view depth clamped to 0..200
// and scaled to 0..1; a negative or NaN depth counts as 0.
#include <cstdint>

// Far items first: depth field int((1 - scaled depth) x 1023).
uint64_t MakeSortKeyBackToFront(int32_t group, int32_t layer, int32_t subOrder, float depth);
// Depth field all ones.
uint64_t MakeSortKeyNoDepth(int32_t group, int32_t layer, int32_t subOrder);
// Only the depth field, near items first; the caller adds the other fields.
uint64_t MakeSortKeyDepthOnly(float depth);
// Near items first with 12 depth bits (two lowest cleared), then bits 8-25 of each identity,
// so that items sharing a program or material sort together within a depth band.
uint64_t MakeSortKeyFrontToBack(int32_t group, int32_t layer, float depth, uint32_t identityA, uint64_t identityB);
// Layer, fine depth and a 34-bit identity; bit 63 for opaque items, bit 62 when not blended.
uint64_t MakeSortKeyWithId(bool opaque, int32_t layer, bool blend, float depth, uint64_t identity);
int32_t GetSortKeyLayer(uint64_t key);
