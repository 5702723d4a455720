#pragma once
// A thread's ring of three short text slots for the decimal text of symbols (20 digits and a
// NUL each). The ring lives in the thread's record (ThreadData); GetCurrent is the one place
// that finds it.
#include <cstddef>
#include <cstdint>

struct SymbolTextRing {
    static constexpr size_t kAreaBytes = 64;
    static constexpr size_t kSlotBytes = 21;
    static constexpr size_t kSlotCount = 3;

    uint64_t mPosition = 0;  // the slot handed out next
    char mText[kAreaBytes] = {};

    // The next slot (kSlotBytes long, at offset 0, 21 or 42 in turn). Its old text is
    // overwritten; each slot is handed out again after two others.
    char* NextSlot();

    // The calling thread's ring: its record's, or a ring of the thread's own when it has no
    // record. Never null.
    static SymbolTextRing* GetCurrent();
};
