/*
 * Keeps one untyped pointer per thread; nothing here frees it.
 */
#include "os/threads/ThreadRecordSlot.h"

namespace {
thread_local void* tpRecord = nullptr;
}

void* GetCurrentThreadRecord() {
    return tpRecord;
}

void SetCurrentThreadRecord(void* record) {
    tpRecord = record;
}
