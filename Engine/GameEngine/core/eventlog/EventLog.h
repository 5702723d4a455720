#pragma once
// The event log, the engine's telemetry front end. Code on any thread brackets work with
// EventLog_BeginEvent / EventLog_EndEvent and attaches named items to the innermost open
// event of its thread. When an event closes and one of its items has a positive severity,
// it is handed to every registered EventLog (the disk stores), which copy what they keep;
// an item of severity 20 or more is handed over at once, while its event is still open.
//
// Severities: 0 context only, 10 normal, 20 a failure.
//
// An event is numbered when it is first handed over, its parent first. Numbers are unique
// while the registry lives and rise on each thread; threads take them in blocks, so across
// threads they do not follow the order in which events ended.
//
// Until EventLog_Initialize and after EventLog_Shutdown every entry point does nothing and
// answers 1, so callers log unconditionally. Each thread works on its own events and heap
// without locking; the registry's lock is taken only for registration and hand-overs.
//
// A log takes finished events in one of two ways (EventLogDelivery). A log taken "at once"
// is handed each event during its EventLog_EndEvent, and its answer is EndEvent's. A log
// taken "in batches" answers 1 to every event and is handed a thread's finished events
// together, in the order they ended, at the latest when anyone could look at what it holds:
// before an item of severity 20 or more and before an event handed over at once on that
// thread, at EventLog_Update and EventLog_Flush, at the registration or removal of a log, at
// a thread's end, at EventLog_Shutdown, and when 64 of a thread's events wait. All but the
// last hand over every thread's waiting events, thread by thread, the longest waiting first;
// 64 waiting events go alone, so they may reach a log before events that another thread ended
// earlier and still keeps (a thread's own order always holds). While every registered log takes
// batches, an event's end takes no lock and EndEvent answers 1 (what those logs answer);
// while any log takes events at once, every event goes at once.
#include <cstdint>

#include "core/base/Ptr.h"
#include "core/eventlog/EventLoggerEvent.h"
#include "core/text/Symbol.h"

class String;

// How a log takes finished events (see above).
enum class EventLogDelivery : uint8_t {
    kAtOnce,
    kInBatches,
};

// A receiver of finished events. Constructing one registers it (when the registry exists),
// destroying it unregisters it; its owner deletes it (the count only counts).
//
// A log taking batches calls EventLog_Flush first in its own destructor: the events waiting
// for it must reach it while it is whole. It reads of an event's parent only its identifier
// (the parent may still be open on its own thread when the batch is handed over elsewhere).
class EventLog {
public:
    EventLog() : EventLog(EventLogDelivery::kAtOnce) {}
    explicit EventLog(EventLogDelivery delivery);
    virtual ~EventLog();
    EventLog(const EventLog&) = delete;
    EventLog& operator=(const EventLog&) = delete;

    // An item of severity 20 or more was added to the open `event`. Both are valid only
    // during the call. Answers 1 unless the log has something to say.
    virtual int32_t OnEventData(EventLoggerEvent& event, EventDataItem& item);
    // A finished `event` (identifiers given, "EventFrame" added); valid only during the call.
    virtual int32_t OnEventEnd(EventLoggerEvent& event);
    // Once per frame, on the main thread.
    virtual void Update() {}

    // One atomic add (Ptr copies are made inside and outside the lock of the list of logs);
    // nothing else happens at any count, zero included: the owner deletes the log.
    void ModifyRefCount(int32_t delta) { mRefCount.Modify(delta); }
    int32_t GetRefCount() const { return mRefCount.Get(); }
    EventLogDelivery GetDelivery() const { return mDelivery; }

private:
    AtomicRefCount mRefCount;
    EventLogDelivery mDelivery;

    friend void PtrModifyRefCount(EventLog* log, int delta) { log->ModifyRefCount(delta); }
};

// Mutes the calling thread's innermost event (if any) for the scope's lifetime: items
// offered to it are ignored. Events begun inside the scope are not muted.
class EventMuteScope {
public:
    EventMuteScope();
    ~EventMuteScope();
    EventMuteScope(const EventMuteScope&) = delete;
    EventMuteScope& operator=(const EventMuteScope&) = delete;

private:
    // Counted like a Ptr, but let go without a touch when the event ended inside the scope.
    EventLoggerEvent* mpEvent;
    uint32_t mHeapGeneration;
};

// Creates the registry unless it exists (engine initialisation, before type registration).
void EventLog_Initialize();
// Hands over what waits, drops every registered log's reference and deletes the registry
// (last of the shutdown). When a log stays busy on another thread for over a second, the
// registry is left allocated for that thread to finish in, and nothing more reaches it.
void EventLog_Shutdown();
// Opens a nested event on the calling thread; the source position is accepted, not kept.
void EventLog_BeginEvent(const char* sourceFile, int32_t line);
// Closes the innermost event; 1, or the largest answer of the logs it was handed to.
int32_t EventLog_EndEvent();
// Adds `item` under `name` to the innermost event, merged by `mode`; 1, or the largest
// answer of the logs when the item's severity is 20 or more.
int32_t EventLog_AddData(Symbol name, const EventDataItem& item, EventDataMode mode);
int32_t EventLog_AddCStringData(Symbol name, const char* text, int32_t severity, EventDataMode mode);
int32_t EventLog_AddStringData(Symbol name, const String& text, int32_t severity, EventDataMode mode);
int32_t EventLog_AddSymbolData(Symbol name, Symbol value, int32_t severity, EventDataMode mode);
int32_t EventLog_AddFloatData(Symbol name, double value, int32_t severity, EventDataMode mode);
int32_t EventLog_AddIntData(Symbol name, int64_t value, int32_t severity, EventDataMode mode);
int32_t EventLog_AddInt32Data(Symbol name, int32_t value, int32_t severity, EventDataMode mode);
// A symbol item under "Agent", "Resource" or "Controller", appended.
int32_t EventLog_AddAgentData(Symbol value, int32_t severity);
int32_t EventLog_AddResourceData(Symbol value, int32_t severity);
int32_t EventLog_AddControllerData(Symbol value, int32_t severity);
// Hands every thread's waiting events to the logs, then calls EventLog::Update of every
// registered log (the frame loop, after the frame's event).
void EventLog_Update();
// Hands every thread's waiting events to the logs now: called before anything reads what a
// log taking batches holds (a store's storage, its filters).
void EventLog_Flush();
// While the calling thread's suppression count is positive, no entry point does anything
// on it (a log's own work must not log into itself).
void EventLog_PushThreadSuppression();
void EventLog_PopThreadSuppression();
bool EventLog_IsThreadSuppressed();
bool EventLog_HasCurrentEvent();
// mMaxSeverity of the innermost event, -10 when there is none.
int32_t EventLog_GetCurrentEventSeverity();
// True while the registry exists.
bool EventLog_IsActive();
