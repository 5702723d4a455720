#pragma once
// The process-wide registry of thread records: the main thread's static record
// "MainThread" and a table of kExternalRecordCount records for threads the engine did not
// create. It is initialised once, explicitly early in engine start-up or by the first
// thread query, and lives until Shutdown; a later query initialises it afresh.
#include <cstdint>

class ThreadData;

class ThreadRegistry {
public:
    static constexpr int32_t kExternalRecordCount = 32;

    // Initialises the registry once: the calling thread becomes the main thread, with the
    // main record (role 0, flag bit 0, named "MainThread") and the system name "Main".
    // Later calls do nothing.
    static void Initialize();
    // Ends the registry at engine shutdown, on the main thread: frees the calling thread's
    // scratch block, runs the slot destructors of the main record and of every attached
    // record, forgets the attached records and clears the initialised state. Nothing when
    // not initialised.
    static void Shutdown();
    static bool IsInitialized();

    // The main thread's record (static storage).
    static ThreadData& GetMainRecord();
    // The identifier (SystemThread::GetCurrentId) of the thread that initialised the registry.
    static uint32_t GetMainThreadId();

    // Takes a record from the table for the calling thread: a cleared record with role -1,
    // moved to the in-use list and stored as the thread's record. Null when the table is
    // full (the thread stays without a record). The caller has checked that the thread has
    // none.
    static ThreadData* AttachCallingThread();
    // Returns an attached record to the table: runs its slot destructors, frees its scratch
    // block and zeroes it. A record that is null, not in the table or not in use is ignored.
    // The owning thread's record pointer is not changed, so only records of threads that no
    // longer run engine code may be detached.
    static void DetachRecord(ThreadData* record);
    // Records of the table that are free; kExternalRecordCount while none is attached.
    static int32_t CountFreeExternalRecords();
};
