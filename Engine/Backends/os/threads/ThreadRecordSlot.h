#pragma once
// One pointer per thread for the engine's record of that thread, in place of a Win32
// thread-local-storage index. Each thread starts with null; reading costs no lock.

// The calling thread's record, or null when none was stored.
void* GetCurrentThreadRecord();
// Stores `record` (null clears it) as the calling thread's record. Other threads are not affected.
void SetCurrentThreadRecord(void* record);
