#pragma once
// The program's zero-filled data (.bss) is written all over by its static initialisers (type
// descriptions, registration records, the guards of inline variables): the first write to each
// page is a page fault of its own, some 180 of them before main. One call that populates the
// whole range costs the kernel one pass over it instead.
//
// Populates the calling program's zero-filled data writable. Its contents do not change.
// Returns false when the kernel cannot (older than 5.14); the pages then fault in one by one
// as before.
bool PopulateZeroFilledData();
