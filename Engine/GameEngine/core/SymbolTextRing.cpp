/*
 * Hands out text slots from a per-thread ring; a slot is reused after kSlotCount further calls.
 */
#include "core/SymbolTextRing.h"

namespace {
thread_local SymbolTextRing tSymbolTextRing;
}  // namespace

char* SymbolTextRing::NextSlot() {
    char* slot = mText + kSlotBytes * (mPosition % kSlotCount);
    mPosition = (mPosition + 1) % kSlotCount;
    return slot;
}

SymbolTextRing* SymbolTextRing::GetCurrent() { return &tSymbolTextRing; }
