/*
 * Builds a bit mask of used slots; with 29 slots only word 0 changes.
 */
#include "render/params/ParameterBufferSlots.h"

void ParameterBufferSlotsToMask(const int32_t (&slots)[kParameterBufferSlotCount], uint32_t* maskWords) {
    for (int32_t i = 0; i < kParameterBufferSlotCount; ++i)
        if (slots[i] >= 0)
            maskWords[i / 32] |= 1u << (i % 32);
}
