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
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/base/Ptr.h"
#include "core/eventlog/EventLoggerEvent.h"
#include "core/memory/LinearHeap.h"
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
inline void EventLog_BeginEvent(const char* sourceFile, int32_t line);
// Closes the innermost event; 1, or the largest answer of the logs it was handed to.
inline int32_t EventLog_EndEvent();
// Adds `item` under `name` to the innermost event, merged by `mode`; 1, or the largest
// answer of the logs when the item's severity is 20 or more.
inline int32_t EventLog_AddData(Symbol name, const EventDataItem& item, EventDataMode mode);
int32_t EventLog_AddCStringData(Symbol name, const char* text, int32_t severity, EventDataMode mode);
int32_t EventLog_AddStringData(Symbol name, const String& text, int32_t severity, EventDataMode mode);
inline int32_t EventLog_AddSymbolData(Symbol name, Symbol value, int32_t severity, EventDataMode mode);
inline int32_t EventLog_AddFloatData(Symbol name, double value, int32_t severity, EventDataMode mode);
inline int32_t EventLog_AddIntData(Symbol name, int64_t value, int32_t severity, EventDataMode mode);
inline int32_t EventLog_AddInt32Data(Symbol name, int32_t value, int32_t severity, EventDataMode mode);
// A symbol item under "Agent", "Resource" or "Controller", appended.
inline int32_t EventLog_AddAgentData(Symbol value, int32_t severity);
inline int32_t EventLog_AddResourceData(Symbol value, int32_t severity);
inline int32_t EventLog_AddControllerData(Symbol value, int32_t severity);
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

// ---- Inline fast paths -------------------------------------------------------------------
// The entry points that code calls per event are inline, so that a caller's begin, items and
// end reach the calling thread's context with one thread-local load and fold their constant
// kinds, modes and severities; everything rarer is out of line in EventLog.cpp.

class EventLogRegistry;

constexpr int32_t kEventLogHeapPageSize = 0x80000;
constexpr int32_t kEventLogImmediateSeverity = 20;
// A thread keeps at most this many finished events for logs taking batches; a full ring is
// handed over by the thread itself.
constexpr uint32_t kEventLogRingSize = 64;

// An item offered to an open event, kept as offered until the event is handed to a log: most
// events reach none (no log, or nothing above severity 0), and those cost no groups then.
// Kept field by field: copying whole items through the stack stalls on partial stores.
struct EventLogOffer {
    uint64_t mName;   // the name's CRC
    uint64_t mValue;  // the item's value bits
    uint8_t mKind;
    int8_t mSeverity;
    EventDataMode mMode;

    EventDataItem GetItem() const {
        EventDataItem item;
        item.mKind = mKind;
        item.mSeverity = mSeverity;
        item.mValue.mSymbol = mValue;
        return item;
    }
};

// A growable stack of plain values whose push is a few instructions (growth is out of line).
template <class T>
class EventLogStack {
public:
    EventLogStack() { Grow(); }
    ~EventLogStack() { std::free(mpData); }
    EventLogStack(const EventLogStack&) = delete;
    EventLogStack& operator=(const EventLogStack&) = delete;

    // False (nothing pushed) only when memory runs out.
    bool Push(const T& value) {
        if (mSize == mCapacity && !Grow())
            return false;
        mpData[mSize++] = value;
        return true;
    }
    bool HasRoom() const { return mSize != mCapacity; }
    // Makes room for one more; false when memory runs out.
    bool Reserve() { return HasRoom() || Grow(); }
    // Only after HasRoom or Reserve said yes.
    void PushUnchecked(const T& value) { mpData[mSize++] = value; }
    void Pop() { --mSize; }
    void Resize(uint32_t size) { mSize = size; }
    uint32_t Size() const { return mSize; }
    bool Empty() const { return mSize == 0; }
    T& Back() { return mpData[mSize - 1]; }
    T* Data() { return mpData; }
    T& operator[](uint32_t index) { return mpData[index]; }

private:
    [[gnu::noinline]] bool Grow() {
        const uint32_t capacity = mCapacity == 0 ? 64 : mCapacity * 2;
        void* grown = std::realloc(mpData, size_t(capacity) * sizeof(T));
        if (grown == nullptr)
            return false;
        mpData = static_cast<T*>(grown);
        mCapacity = capacity;
        return true;
    }

    T* mpData = nullptr;
    uint32_t mSize = 0;
    uint32_t mCapacity = 0;
};

// One per thread, made on the thread's first call and freed when the thread ends.
struct EventLogThreadContext {
    int32_t mOpenCount = 0;
    EventLoggerEvent* mpOutermost = nullptr;
    EventLoggerEvent* mpInnermost = nullptr;
    LinearHeap mHeap{kEventLogHeapPageSize};
    int32_t mSuppression = 0;
    // Raised at every heap reset: records made before a reset are gone.
    uint32_t mHeapGeneration = 0;
    // Finished events waiting for logs that take batches, in the order they ended: a ring
    // that only this thread fills (mPublished) and that hand-overs, always under the registry's
    // lock and from any thread, empty (mConsumed). The events stay on the heap, which is not
    // reset while any wait.
    EventLoggerEvent* mRing[kEventLogRingSize] = {};
    std::atomic<uint32_t> mPublished{0};
    std::atomic<uint32_t> mConsumed{0};
    // Set by a thread that ended without handing its ring over in time: the next hand-over of
    // every thread's events delivers it and frees the context.
    std::atomic<bool> mOrphaned{false};
    // The ticket taken when the ring last went from empty to filled (meaningful while events wait).
    std::atomic<uint64_t> mTicket{0};
    // Set while this thread hands events over, so that a log's work cannot start another.
    bool mDelivering = false;
    // Items offered to the open events and not yet stored in their groups. Items go only to
    // the innermost event and an event's items are stored or dropped when it ends, so this is
    // a stack: an open event owns the offers from its mOfferStart to the next event's.
    EventLogStack<EventLogOffer> mOffers;
    // The thread's block of identifiers: the next one, the end, and the registry's generation.
    int32_t mNextEventID = 0;
    int32_t mEventIDEnd = 0;
    uint32_t mEventIDGeneration = 0;

    // True while finished events of this thread wait (exact on the owning thread).
    bool HasWaiting() const {
        return mConsumed.load(std::memory_order_acquire) != mPublished.load(std::memory_order_acquire);
    }
};

// The registry while it exists (EventLog_Initialize to EventLog_Shutdown).
inline std::atomic<EventLogRegistry*> gEventLogRegistry{nullptr};
// The thread's context, read through a plain pointer (one thread-local load, no guard); the
// owner in EventLog.cpp makes it on the thread's first call and frees it when the thread ends.
inline thread_local EventLogThreadContext* tpEventLogContext = nullptr;

// The rarer paths, out of line so that the inline ones stay a few instructions.
void EventLogBeginSlowly();
int32_t EventLogOfferItemSlowly(Symbol name, uint8_t kind, uint64_t value, int8_t severity, EventDataMode mode);
// An item of severity 20 or more, just offered to the innermost `event`.
int32_t EventLogOfferSevere(EventLogThreadContext& context, EventLoggerEvent& event);
// The end of an unlinked `event` with an item of positive severity.
int32_t EventLogEndSevere(EventLogRegistry& registry, EventLogThreadContext& context, EventLoggerEvent& event);

// Links a new record made in `block` in as the thread's innermost event.
inline void EventLogOpen(EventLogThreadContext& context, void* block) {
    auto* event = new (block) EventLoggerEvent(&context.mHeap);
    event->mOfferStart = context.mOffers.Size();
    EventLoggerEvent* parent = context.mpInnermost;
    event->mpPrev = parent;
    if (parent != nullptr)
        parent->mpNext = event;
    else
        context.mpOutermost = event;
    context.mpInnermost = event;
    ++context.mOpenCount;
    event->mpParent = parent;
}

inline void EventLog_BeginEvent(const char* /*sourceFile*/, int32_t /*line*/) {
    // Nothing here calls out of the front end, so no suppression is needed for the call.
    EventLogThreadContext* context = tpEventLogContext;
    if (context == nullptr)
        return EventLogBeginSlowly();
    if (gEventLogRegistry.load(std::memory_order_acquire) == nullptr || context->mSuppression > 0)
        return;
    void* block = context->mHeap.AllocInCurrentPage(int32_t(sizeof(EventLoggerEvent)), 8);
    if (block == nullptr)
        return EventLogBeginSlowly();
    EventLogOpen(*context, block);
}

// Offers an item (its kind, value bits and severity) to the calling thread's innermost event.
// A thread without a context has no open event.
inline int32_t EventLogOfferItem(Symbol name, uint8_t kind, uint64_t value, int8_t severity, EventDataMode mode) {
    EventLogThreadContext* context = tpEventLogContext;
    if (context == nullptr)
        return 1;
    EventLoggerEvent* event = context->mpInnermost;
    if (event == nullptr || context->mSuppression > 0 || event->mMuteCount > 0)
        return 1;
    if (!context->mOffers.HasRoom())
        return EventLogOfferItemSlowly(name, kind, value, severity, mode);
    context->mOffers.PushUnchecked({name.GetCRC(), value, kind, severity, mode});
    // A merged item keeps the larger severity, so the event's largest is the largest offered.
    if (event->mMaxSeverity < severity)
        event->mMaxSeverity = severity;
    if (severity < kEventLogImmediateSeverity)
        return 1;
    return EventLogOfferSevere(*context, *event);
}

// After an event ended: its offers go, and after the outermost (with nothing kept for the logs)
// the whole tree of finished events goes at once; the pages stay for the next one. `result`.
inline int32_t EventLogFinishEnd(EventLogThreadContext& context, const EventLoggerEvent& event, int32_t result) {
    context.mOffers.Resize(event.mOfferStart);
    if (context.mpInnermost == nullptr && !context.HasWaiting()) {
        context.mOpenCount = 0;
        context.mHeap.Reset();
        ++context.mHeapGeneration;
    }
    return result;
}

inline int32_t EventLog_EndEvent() {
    EventLogThreadContext* context = tpEventLogContext;
    EventLogRegistry* registry = gEventLogRegistry.load(std::memory_order_acquire);
    // A thread without a context has no open event.
    if (context == nullptr || registry == nullptr || context->mSuppression > 0 || context->mpInnermost == nullptr)
        return 1;
    // The innermost event leaves the thread's chain.
    EventLoggerEvent& event = *context->mpInnermost;
    context->mpInnermost = event.mpPrev;
    if (context->mpInnermost != nullptr)
        context->mpInnermost->mpNext = nullptr;
    else
        context->mpOutermost = nullptr;
    event.mpPrev = nullptr;
    --context->mOpenCount;
    if (event.mMaxSeverity > 0)
        return EventLogEndSevere(*registry, *context, event);
    // What no log receives is dropped unstored.
    return EventLogFinishEnd(*context, event, 1);
}

inline int32_t EventLog_AddData(Symbol name, const EventDataItem& item, EventDataMode mode) {
    return EventLogOfferItem(name, item.mKind, item.mValue.mSymbol, item.mSeverity, mode);
}

inline int32_t EventLog_AddSymbolData(Symbol name, Symbol value, int32_t severity, EventDataMode mode) {
    return EventLogOfferItem(name, eDataSymbol, value.GetCRC(), int8_t(severity), mode);
}

inline int32_t EventLog_AddFloatData(Symbol name, double value, int32_t severity, EventDataMode mode) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return EventLogOfferItem(name, eDataFloat, bits, int8_t(severity), mode);
}

inline int32_t EventLog_AddIntData(Symbol name, int64_t value, int32_t severity, EventDataMode mode) {
    return EventLogOfferItem(name, eDataInt, uint64_t(value), int8_t(severity), mode);
}

inline int32_t EventLog_AddInt32Data(Symbol name, int32_t value, int32_t severity, EventDataMode mode) {
    return EventLogOfferItem(name, eDataInt, uint64_t(int64_t(value)), int8_t(severity), mode);
}

inline int32_t EventLog_AddAgentData(Symbol value, int32_t severity) {
    constexpr Symbol kName("Agent");
    return EventLog_AddSymbolData(kName, value, severity, eDataAppend);
}

inline int32_t EventLog_AddResourceData(Symbol value, int32_t severity) {
    constexpr Symbol kName("Resource");
    return EventLog_AddSymbolData(kName, value, severity, eDataAppend);
}

inline int32_t EventLog_AddControllerData(Symbol value, int32_t severity) {
    constexpr Symbol kName("Controller");
    return EventLog_AddSymbolData(kName, value, severity, eDataAppend);
}
