#include "core/text/SymbolTextRing.h"

#include "core/threads/ThreadData.h"

namespace {
// For threads without a record (library threads, code running before the thread registry
// exists), so that symbol texts work everywhere.
thread_local SymbolTextRing tFallbackRing;
}  // namespace

char* SymbolTextRing::NextSlot() {
    char* slot = mText + kSlotBytes * (mPosition % kSlotCount);
    mPosition = (mPosition + 1) % kSlotCount;
    return slot;
}

SymbolTextRing* SymbolTextRing::GetCurrent() {
    ThreadData* record = ThreadData::PeekCurrent();
    return record != nullptr ? &record->mTextRing : &tFallbackRing;
}
