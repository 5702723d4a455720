#include "core/console/EventLog.h"

bool EventLog_IsActive() { return false; }

void EventLog_BeginEvent(const char* /*sourceFile*/, int32_t /*line*/) {}

int32_t EventLog_AddSymbolData(Symbol /*name*/, Symbol /*value*/, int32_t /*severity*/, EventDataMode /*mode*/) {
    return 1;
}

int32_t EventLog_AddIntData(Symbol /*name*/, int64_t /*value*/, int32_t /*severity*/, int32_t /*flags*/) {
    return 1;
}

int32_t EventLog_AddFloatData(Symbol /*name*/, float /*value*/, int32_t /*severity*/, int32_t /*flags*/) {
    return 1;
}

int32_t EventLog_EndEvent() { return 1; }
