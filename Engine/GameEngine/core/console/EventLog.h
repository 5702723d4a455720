#pragma once
// Entry points of the event log, the engine's telemetry front end: code on any thread
// brackets work with EventLog_BeginEvent / EventLog_EndEvent and attaches named items to the
// innermost open event of its thread.
//
// Logging is off until the event-log registry exists (EventLog_Initialize); while it is off
// every entry point does nothing and answers 1, so callers may log unconditionally. The
// registry, the per-thread events and the logs that receive them come with the event log
// itself; these are the entry points the rest of the engine calls meanwhile.
#include <cstdint>

#include "core/text/Symbol.h"

// How an offered item merges into the items already under its name.
enum EventDataMode : int32_t {
    eDataAppend = 0,
    eDataSet = 1,
    eDataAdd = 2,
    eDataMax = 3,
};

// Opens a nested event on the calling thread. The source position is accepted and not kept.
void EventLog_BeginEvent(const char* sourceFile, int32_t line);
// Adds a Symbol item named `name` to the thread's innermost event. Answers 1 when nothing
// was handed to a log.
int32_t EventLog_AddSymbolData(Symbol name, Symbol value, int32_t severity, EventDataMode mode);
// Adds an integer or a floating-point item named `name` to the thread's innermost event,
// with a severity and the item's flags. Answer as EventLog_AddSymbolData.
int32_t EventLog_AddIntData(Symbol name, int64_t value, int32_t severity, int32_t flags);
int32_t EventLog_AddFloatData(Symbol name, float value, int32_t severity, int32_t flags);
// Closes the thread's innermost event; 1 when no log answered otherwise.
int32_t EventLog_EndEvent();
// True while the event log records events.
bool EventLog_IsActive();
