#pragma once
// The scene renderer's table of shader parameter buffer slots: one int32 per buffer kind,
// the buffer's offset, or -1 when the buffer is not used.
#include <cstdint>

inline constexpr int32_t kParameterBufferSlotCount = 29;

// Sets bit i of `maskWords` (word i / 32, bit i % 32) for each slot i whose value is 0 or
// more; the bits of unused slots are left as they are. The inverse of giving each buffer whose
// bit is set its running offset.
void ParameterBufferSlotsToMask(const int32_t (&slots)[kParameterBufferSlotCount], uint32_t* maskWords);
