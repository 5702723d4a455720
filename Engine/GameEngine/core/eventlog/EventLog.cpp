#include "core/eventlog/EventLog.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "core/memory/LinearHeap.h"
#include "core/text/String.h"
#include "core/time/FrameTimer.h"
#include "os/sync/CriticalSection.h"

namespace {

constexpr int32_t kEventLogHeapPageSize = 0x80000;
constexpr int32_t kEventLogImmediateSeverity = 20;
constexpr int32_t kEventLogNoEventSeverity = -10;
// A thread that finds the registry's lock taken keeps its finished outermost events and hands
// this many over under one hold of the lock.
constexpr size_t kEventLogBatchSize = 64;
// Each thread takes event identifiers from the registry this many at a time: one shared
// counter bumped at every event made threads logging at once wait on each other's cache line.
constexpr int32_t kEventLogIdentifierBlock = 64;

// The registered logs and the identifier counter. The lock guards the list and every
// hand-over, so a log receives events from one thread at a time.
class EventLogRegistry {
public:
    CriticalSection mLock{4000};
    std::vector<Ptr<EventLog>> mLogs;
    // Read without the lock, so that events nobody can receive cost no locking.
    std::atomic<int32_t> mLogCount{0};
    // The last identifier handed out in a thread's block; the first is 1.
    std::atomic<int32_t> mLastEventID{0};
    // Tells this registry's identifier blocks from those of an earlier one.
    uint32_t mGeneration = 0;
};

std::atomic<EventLogRegistry*> gEventLogRegistry{nullptr};
std::atomic<uint32_t> gEventLogGeneration{0};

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

// One per thread, made on the thread's first call and freed when the thread ends.
struct EventLogThreadContext {
    EventLogThreadContext() {
        mOffers.reserve(64);
        mOfferStarts.reserve(8);
    }

    int32_t mOpenCount = 0;
    EventLoggerEvent* mpOutermost = nullptr;
    EventLoggerEvent* mpInnermost = nullptr;
    LinearHeap mHeap{kEventLogHeapPageSize};
    int32_t mSuppression = 0;
    // Raised at every heap reset: records made before a reset are gone.
    uint32_t mHeapGeneration = 0;
    // Finished outermost events waiting for the registry's lock, in the order they ended; they
    // stay on the heap, which is not reset while any wait. The thread appends under mBatchLock;
    // a hand-over (this thread, or EventLog_Update and EventLog_Shutdown on the main thread)
    // holds the registry's lock, then mBatchLock. mPending is the batch's size, read by the
    // thread without the lock: only the thread adds, so it sees 0 only when nothing waits.
    std::mutex mBatchLock;
    std::vector<EventLoggerEvent*> mBatch;
    std::atomic<size_t> mPending{0};
    // Items offered to the open events and not yet stored in their groups. Items go only to
    // the innermost event and an event's items are stored or dropped when it ends, so this is
    // a stack: the open event at depth d owns the offers from mOfferStarts[d] to the next start.
    std::vector<EventLogOffer> mOffers;
    std::vector<size_t> mOfferStarts;
    // The thread's block of identifiers: the next one, the end, and the registry's generation.
    int32_t mNextEventID = 0;
    int32_t mEventIDEnd = 0;
    uint32_t mEventIDGeneration = 0;
};

// Every thread's context, so that the main thread can hand over what waits in them.
struct EventLogContextList {
    std::mutex mLock;
    std::vector<EventLogThreadContext*> mContexts;
};

EventLogContextList& EventLogContexts() {
    static auto* sContexts = new EventLogContextList();  // outlives every thread's context
    return *sContexts;
}

// The thread's context, read through a plain pointer (one thread-local load, no guard); the
// owner below frees the context when the thread ends.
thread_local EventLogThreadContext* tpEventLogContext = nullptr;

void EventLogHandOverAtExit(EventLogThreadContext& context);

struct EventLogContextOwner {
    EventLogThreadContext* mpContext = nullptr;
    ~EventLogContextOwner() {
        if (mpContext != nullptr)
            EventLogHandOverAtExit(*mpContext);
        tpEventLogContext = nullptr;
        delete mpContext;
    }
};

[[gnu::noinline]] EventLogThreadContext& EventLogCreateContext() {
    thread_local EventLogContextOwner owner;
    if (owner.mpContext == nullptr) {
        owner.mpContext = new EventLogThreadContext();
        EventLogContextList& list = EventLogContexts();
        std::lock_guard<std::mutex> guard(list.mLock);
        list.mContexts.push_back(owner.mpContext);
    }
    tpEventLogContext = owner.mpContext;
    return *owner.mpContext;
}

EventLogThreadContext& EventLogContext() {
    EventLogThreadContext* context = tpEventLogContext;
    return context != nullptr ? *context : EventLogCreateContext();
}

EventLogRegistry* EventLogGetRegistry() {
    return gEventLogRegistry.load(std::memory_order_acquire);
}

// Raises the thread's suppression count for the scope, so that a log's work or a merge
// never re-enters the front end on this thread.
class EventLogSuppressScope {
public:
    explicit EventLogSuppressScope(EventLogThreadContext& context) : mContext(context) { ++mContext.mSuppression; }
    ~EventLogSuppressScope() { --mContext.mSuppression; }
    EventLogSuppressScope(const EventLogSuppressScope&) = delete;
    EventLogSuppressScope& operator=(const EventLogSuppressScope&) = delete;

private:
    EventLogThreadContext& mContext;
};

// Hands the events waiting in `context` to every log, in order, and empties the batch. The
// caller holds the registry's lock; the logs' answers are not kept (the events ended earlier).
void EventLogDeliverBatch(EventLogRegistry& registry, EventLogThreadContext& context) {
    std::lock_guard<std::mutex> guard(context.mBatchLock);
    for (EventLoggerEvent* event : context.mBatch)
        for (const Ptr<EventLog>& log : registry.mLogs)
            log->OnEventEnd(*event);
    context.mBatch.clear();
    context.mPending.store(0, std::memory_order_release);
}

// Every thread's waiting events (EventLog_Update, EventLog_Shutdown and a log's removal),
// with the calling thread's logging suppressed meanwhile. The caller holds the registry's lock.
void EventLogDeliverAllBatches(EventLogRegistry& registry) {
    EventLogContextList& list = EventLogContexts();
    {
        std::lock_guard<std::mutex> guard(list.mLock);
        if (std::none_of(list.mContexts.begin(), list.mContexts.end(), [](EventLogThreadContext* context) {
                return context->mPending.load(std::memory_order_acquire) != 0;
            }))
            return;
    }
    // The caller's context exists before the list is locked: a log that logs while it is handed
    // events must not make one then.
    EventLogThreadContext& caller = EventLogContext();
    ++caller.mSuppression;
    {
        std::lock_guard<std::mutex> guard(list.mLock);
        for (EventLogThreadContext* context : list.mContexts)
            if (context->mPending.load(std::memory_order_acquire) != 0)
                EventLogDeliverBatch(registry, *context);
    }
    --caller.mSuppression;
}

// Keeps a finished outermost event for a later hand-over; a full batch is handed over now.
void EventLogKeepForBatch(EventLogRegistry& registry, EventLogThreadContext& context, EventLoggerEvent& event) {
    size_t pending;
    {
        std::lock_guard<std::mutex> guard(context.mBatchLock);
        context.mBatch.push_back(&event);
        pending = context.mBatch.size();
        context.mPending.store(pending, std::memory_order_release);
    }
    if (pending >= kEventLogBatchSize) {
        CriticalSectionGuard guard(registry.mLock);
        EventLogDeliverBatch(registry, context);
    }
}

// A thread ending hands over what waits in its context and leaves the list.
void EventLogHandOverAtExit(EventLogThreadContext& context) {
    if (context.mPending.load(std::memory_order_acquire) != 0) {
        if (EventLogRegistry* registry = gEventLogRegistry.load(std::memory_order_acquire)) {
            ++context.mSuppression;
            CriticalSectionGuard guard(registry->mLock);
            EventLogDeliverBatch(*registry, context);
            --context.mSuppression;
        }
    }
    EventLogContextList& list = EventLogContexts();
    std::lock_guard<std::mutex> guard(list.mLock);
    list.mContexts.erase(std::remove(list.mContexts.begin(), list.mContexts.end(), &context), list.mContexts.end());
}

// The next identifier of the thread's block, a new block when it is used up or was taken
// from an earlier registry. Numbers are unique and rise on each thread, not across threads.
int32_t EventLogTakeIdentifier(EventLogRegistry& registry, EventLogThreadContext& context) {
    if (context.mNextEventID == context.mEventIDEnd || context.mEventIDGeneration != registry.mGeneration) {
        context.mNextEventID =
            registry.mLastEventID.fetch_add(kEventLogIdentifierBlock, std::memory_order_relaxed) + 1;
        context.mEventIDEnd = context.mNextEventID + kEventLogIdentifierBlock;
        context.mEventIDGeneration = registry.mGeneration;
    }
    return context.mNextEventID++;
}

// A parent is numbered before its child, so an outermost ancestor has the smallest number.
void EventLogAssignIdentifiers(EventLogRegistry& registry, EventLogThreadContext& context, EventLoggerEvent& event) {
    if (event.mpParent != nullptr)
        EventLogAssignIdentifiers(registry, context, *event.mpParent);
    if (event.mEventID == 0)
        event.mEventID = EventLogTakeIdentifier(registry, context);
}

// The item of `group` that an offered item merges into, or null when it is appended.
EventDataItem* EventLogMergeTarget(const EventDataGroup& group, const EventDataItem& item, EventDataMode mode) {
    if (mode != eDataAppend)
        return group.mpFirstItem;
    if (item.mKind != eDataSymbol)
        return nullptr;  // numbers are always appended
    for (EventDataItem* own = group.mpFirstItem; own != nullptr; own = own->mpNext)
        if (own->mKind == eDataSymbol && own->mValue.mSymbol == item.mValue.mSymbol)
            return own;
    return nullptr;
}

// Merges `item` into `target`: values only between items of one kind, the severity always.
void EventLogMerge(EventDataItem& target, const EventDataItem& item, EventDataMode mode) {
    if (target.mKind == item.mKind) {
        const bool number = item.mKind == eDataInt || item.mKind == eDataFloat;
        if (mode == eDataAdd && number) {
            if (item.mKind == eDataInt)
                target.mValue.mInt = int64_t(uint64_t(target.mValue.mInt) + uint64_t(item.mValue.mInt));
            else
                target.mValue.mFloat += item.mValue.mFloat;
        } else if (mode == eDataMax && number) {
            if (item.mKind == eDataInt)
                target.mValue.mInt = std::max(target.mValue.mInt, item.mValue.mInt);
            else
                target.mValue.mFloat = std::max(target.mValue.mFloat, item.mValue.mFloat);
        } else {
            target.mValue = item.mValue;
        }
    }
    target.mSeverity = std::max(target.mSeverity, item.mSeverity);
}

}  // namespace

// ---- EventLog --------------------------------------------------------------------------

EventLog::EventLog() {
    Ptr<EventLog> self(this);
    EventLogRegistry* registry = EventLogGetRegistry();
    if (registry == nullptr)
        return;
    CriticalSectionGuard guard(registry->mLock);
    registry->mLogs.push_back(self);
    registry->mLogCount.store(int32_t(registry->mLogs.size()), std::memory_order_release);
}

EventLog::~EventLog() {
    EventLogRegistry* registry = EventLogGetRegistry();
    if (registry == nullptr)
        return;
    Ptr<EventLog> entry;
    CriticalSectionGuard guard(registry->mLock);
    // The other logs receive what waits (this one, half destroyed, only its base's answer).
    EventLogDeliverAllBatches(*registry);
    for (auto it = registry->mLogs.begin(); it != registry->mLogs.end(); ++it) {
        if (it->Get() == this) {
            entry = std::move(*it);
            registry->mLogs.erase(it);
            break;
        }
    }
    registry->mLogCount.store(int32_t(registry->mLogs.size()), std::memory_order_release);
}

int32_t EventLog::OnEventData(EventLoggerEvent&, EventDataItem&) {
    return 1;
}

int32_t EventLog::OnEventEnd(EventLoggerEvent&) {
    return 1;
}

// ---- EventMuteScope --------------------------------------------------------------------

EventMuteScope::EventMuteScope()
    : mpEvent(EventLogContext().mpInnermost), mHeapGeneration(EventLogContext().mHeapGeneration) {
    if (mpEvent != nullptr) {
        PtrModifyRefCount(mpEvent, 1);
        ++mpEvent->mMuteCount;
    }
}

EventMuteScope::~EventMuteScope() {
    // When the event ended inside the scope and its heap was rewound, its memory may hold a
    // newer event by now: that one is left alone.
    if (mpEvent != nullptr && EventLogContext().mHeapGeneration == mHeapGeneration) {
        --mpEvent->mMuteCount;
        PtrModifyRefCount(mpEvent, -1);
    }
}

// ---- Entry points ----------------------------------------------------------------------

void EventLog_Initialize() {
    EventLogRegistry* expected = nullptr;
    auto* registry = new EventLogRegistry();
    registry->mGeneration = gEventLogGeneration.fetch_add(1, std::memory_order_relaxed) + 1;
    if (!gEventLogRegistry.compare_exchange_strong(expected, registry, std::memory_order_acq_rel))
        delete registry;
}

void EventLog_Shutdown() {
    EventLogRegistry* registry = gEventLogRegistry.exchange(nullptr, std::memory_order_acq_rel);
    if (registry == nullptr)
        return;
    {
        CriticalSectionGuard guard(registry->mLock);
        EventLogDeliverAllBatches(*registry);
        registry->mLogs.clear();
        registry->mLogCount.store(0, std::memory_order_release);
    }
    delete registry;
}

bool EventLog_IsActive() {
    return EventLogGetRegistry() != nullptr;
}

void EventLog_BeginEvent(const char* /*sourceFile*/, int32_t /*line*/) {
    EventLogThreadContext& context = EventLogContext();
    if (EventLogGetRegistry() == nullptr || context.mSuppression > 0)
        return;
    // Nothing here calls out of the front end, so no suppression is needed for the call.
    void* block = context.mHeap.Alloc(int32_t(sizeof(EventLoggerEvent)), 8);
    EventLoggerEvent* event = block != nullptr ? new (block) EventLoggerEvent(&context.mHeap) : nullptr;
    if (event == nullptr)
        return;
    EventLoggerEvent* parent = context.mpInnermost;
    event->mpPrev = parent;
    if (parent != nullptr)
        parent->mpNext = event;
    else
        context.mpOutermost = event;
    context.mpInnermost = event;
    ++context.mOpenCount;
    event->mpParent = parent;
    context.mOfferStarts.push_back(context.mOffers.size());
}

namespace {

// Stores one offered item in `event`'s groups, merged by its mode; the stored item, or null
// when the heap refuses.
EventDataItem* EventLogStore(EventLoggerEvent& event, const EventLogOffer& offer) {
    const Symbol name(offer.mName);
    const EventDataItem item = offer.GetItem();
    EventDataGroup* group = event.FindGroup(name);
    if (group == nullptr)
        return event.AddGroupAtHeadWithItem(name, item);  // an empty group only appends
    EventDataItem* stored = EventLogMergeTarget(*group, item, offer.mMode);
    if (stored != nullptr)
        EventLogMerge(*stored, item, offer.mMode);
    else
        stored = group->AppendCopy(*event.GetHeap(), item);
    return stored;
}

// Stores the innermost event's waiting offers in its groups, in the order offered, which gives
// the groups and merges that storing each at once would; the last one stored, or null.
EventDataItem* EventLogStoreOffers(EventLogThreadContext& context, EventLoggerEvent& event) {
    const size_t start = context.mOfferStarts.back();
    EventDataItem* stored = nullptr;
    for (size_t i = start; i < context.mOffers.size(); ++i)
        stored = EventLogStore(event, context.mOffers[i]);
    context.mOffers.resize(start);
    return stored;
}

// The item of the group at `group` that an offered item merges into, or null when it is
// appended: EventLogMergeTarget for a group that is never empty.
EventDataItem* EventLogBuiltMergeTarget(const EventDataGroup& group, const EventLogOffer& offer) {
    if (offer.mMode != eDataAppend)
        return group.mpFirstItem;
    if (offer.mKind != eDataSymbol)
        return nullptr;
    for (EventDataItem* own = group.mpFirstItem; own != nullptr; own = own->mpNext)
        if (own->mKind == eDataSymbol && own->mValue.mSymbol == offer.mValue)
            return own;
    return nullptr;
}

// The groups of an event that has none yet, built from `count` offers in one pass: every group
// and item comes from one block of the heap (one of each per offer at most) and a name is found
// in an array rather than along the group list. The same groups, order and merges as storing
// the offers one by one; false, with nothing built, when the heap refuses the block.
bool EventLogBuildGroups(EventLoggerEvent& event, const EventLogOffer* offers, size_t count) {
    struct Slot {
        EventDataGroup mGroup;
        EventDataItem mItem;
    };
    auto* slots = static_cast<Slot*>(event.GetHeap()->Alloc(int32_t(count * sizeof(Slot)), 8));
    if (slots == nullptr)
        return false;
    size_t groupCount = 0;
    size_t itemCount = 0;
    EventDataGroup* head = nullptr;
    for (size_t i = 0; i < count; ++i) {
        const EventLogOffer& offer = offers[i];
        EventDataGroup* group = nullptr;
        for (size_t g = 0; g < groupCount; ++g) {
            if (slots[g].mGroup.mName.GetCRC() == offer.mName) {
                group = &slots[g].mGroup;
                break;
            }
        }
        if (group != nullptr) {
            if (EventDataItem* target = EventLogBuiltMergeTarget(*group, offer)) {
                EventLogMerge(*target, offer.GetItem(), offer.mMode);
                continue;
            }
        }
        EventDataItem* item = new (&slots[itemCount++].mItem) EventDataItem();
        item->mKind = offer.mKind;
        item->mSeverity = offer.mSeverity;
        item->mValue.mSymbol = offer.mValue;
        if (group != nullptr) {
            item->mpPrev = group->mpLastItem;
            group->mpLastItem->mpNext = item;
            group->mpLastItem = item;
            ++group->mItemCount;
            continue;
        }
        group = new (&slots[groupCount++].mGroup) EventDataGroup();
        group->mName = Symbol(offer.mName);
        group->mItemCount = 1;
        group->mpFirstItem = item;
        group->mpLastItem = item;
        // Newest name first.
        group->mpNext = head;
        if (head != nullptr)
            head->mpPrev = group;
        else
            event.mpLastGroup = group;
        head = group;
    }
    event.mpFirstGroup = head;
    event.mGroupCount = int32_t(groupCount);
    return true;
}

}  // namespace

namespace {

// An item of severity 20 or more, just offered: the event's offers are stored and the item goes
// to every log at once. Kept out of line, so the common offer saves no registers.
[[gnu::noinline]] int32_t EventLogHandOverItem(EventLogRegistry& registry, EventLogThreadContext& context,
                                               EventLoggerEvent& event) {
    EventLogSuppressScope suppress(context);
    EventDataItem* stored = EventLogStoreOffers(context, event);
    if (stored == nullptr)
        return 1;
    int32_t result = 1;
    CriticalSectionGuard guard(registry.mLock);
    for (const Ptr<EventLog>& log : registry.mLogs)
        result = std::max(result, log->OnEventData(event, *stored));
    return result;
}

// Offers an item (its kind, value bits and severity) to the calling thread's innermost event.
int32_t EventLogOfferItem(Symbol name, uint8_t kind, uint64_t value, int8_t severity, EventDataMode mode) {
    EventLogThreadContext& context = EventLogContext();
    EventLoggerEvent* event = context.mpInnermost;
    if (event == nullptr || context.mSuppression > 0 || event->mMuteCount > 0)
        return 1;
    context.mOffers.push_back({name.GetCRC(), value, kind, severity, mode});
    // A merged item keeps the larger severity, so the event's largest is the largest offered.
    event->mMaxSeverity = std::max(event->mMaxSeverity, int32_t(severity));

    EventLogRegistry* registry = EventLogGetRegistry();
    if (severity < kEventLogImmediateSeverity || registry == nullptr)
        return 1;
    return EventLogHandOverItem(*registry, context, *event);
}

uint64_t EventLogBitsOf(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

}  // namespace

int32_t EventLog_AddData(Symbol name, const EventDataItem& item, EventDataMode mode) {
    return EventLogOfferItem(name, item.mKind, item.mValue.mSymbol, item.mSeverity, mode);
}

namespace {

// Hands a finished event to every log: at once when nothing of this thread waits and the
// registry's lock is free (or for an event inside another, after what waits), the logs'
// largest answer; else an outermost event joins the thread's batch and the answer is 1.
int32_t EventLogHandOver(EventLogRegistry& registry, EventLogThreadContext& context, EventLoggerEvent& event) {
    const bool waiting = context.mPending.load(std::memory_order_acquire) != 0;
    const bool outermost = event.mpParent == nullptr;
    if (outermost && (waiting || !registry.mLock.TryEnter())) {
        EventLogKeepForBatch(registry, context, event);
        return 1;
    }
    if (!outermost)
        registry.mLock.Enter();
    int32_t result = 1;
    if (waiting)
        EventLogDeliverBatch(registry, context);
    for (const Ptr<EventLog>& log : registry.mLogs)
        result = std::max(result, log->OnEventEnd(event));
    registry.mLock.Leave();
    return result;
}

// A finished event some log receives: its groups built from the offers, "EventFrame" added,
// numbered and handed over; the logs' answer.
[[gnu::noinline]] int32_t EventLogCommit(EventLogRegistry& registry, EventLogThreadContext& context,
                                         EventLoggerEvent& event) {
    // "EventFrame" goes in last, as an appended number: after the offers, under its name.
    constexpr Symbol kEventFrame("EventFrame");
    const uint64_t frame = uint64_t(int64_t(FrameTimer::Get().GetFrameCount()));
    context.mOffers.push_back({kEventFrame.GetCRC(), frame, eDataInt, 0, eDataAppend});
    const size_t start = context.mOfferStarts.back();
    if (event.mpFirstGroup != nullptr ||
        !EventLogBuildGroups(event, context.mOffers.data() + start, context.mOffers.size() - start))
        EventLogStoreOffers(context, event);
    EventLogAssignIdentifiers(registry, context, event);
    return EventLogHandOver(registry, context, event);
}

}  // namespace

int32_t EventLog_EndEvent() {
    EventLogThreadContext& context = EventLogContext();
    EventLogRegistry* registry = EventLogGetRegistry();
    if (registry == nullptr || context.mSuppression > 0)
        return 1;
    EventLogSuppressScope suppress(context);
    EventLoggerEvent* event = context.mpInnermost;
    if (event == nullptr)
        return 1;
    context.mpInnermost = event->mpPrev;
    if (context.mpInnermost != nullptr)
        context.mpInnermost->mpNext = nullptr;
    else
        context.mpOutermost = nullptr;
    event->mpPrev = nullptr;
    --context.mOpenCount;

    int32_t result = 1;
    if (event->mMaxSeverity > 0 && registry->mLogCount.load(std::memory_order_acquire) > 0)
        result = EventLogCommit(*registry, context, *event);
    // What no log receives is dropped unstored.
    context.mOffers.resize(context.mOfferStarts.back());
    context.mOfferStarts.pop_back();
    if (context.mpInnermost == nullptr && context.mPending.load(std::memory_order_acquire) == 0) {
        // The whole tree of finished events goes at once; the pages stay for the next one.
        context.mOpenCount = 0;
        context.mHeap.Reset();
        ++context.mHeapGeneration;
    }
    return result;
}

int32_t EventLog_AddCStringData(Symbol name, const char* text, int32_t severity, EventDataMode mode) {
    return EventLogOfferItem(name, eDataSymbol, Symbol(text).GetCRC(), int8_t(severity), mode);
}

int32_t EventLog_AddStringData(Symbol name, const String& text, int32_t severity, EventDataMode mode) {
    return EventLogOfferItem(name, eDataSymbol, Symbol(text).GetCRC(), int8_t(severity), mode);
}

int32_t EventLog_AddSymbolData(Symbol name, Symbol value, int32_t severity, EventDataMode mode) {
    return EventLogOfferItem(name, eDataSymbol, value.GetCRC(), int8_t(severity), mode);
}

int32_t EventLog_AddFloatData(Symbol name, double value, int32_t severity, EventDataMode mode) {
    return EventLogOfferItem(name, eDataFloat, EventLogBitsOf(value), int8_t(severity), mode);
}

int32_t EventLog_AddIntData(Symbol name, int64_t value, int32_t severity, EventDataMode mode) {
    return EventLogOfferItem(name, eDataInt, uint64_t(value), int8_t(severity), mode);
}

int32_t EventLog_AddInt32Data(Symbol name, int32_t value, int32_t severity, EventDataMode mode) {
    return EventLogOfferItem(name, eDataInt, uint64_t(int64_t(value)), int8_t(severity), mode);
}

int32_t EventLog_AddAgentData(Symbol value, int32_t severity) {
    static const Symbol kAgent("Agent");
    return EventLog_AddSymbolData(kAgent, value, severity, eDataAppend);
}

int32_t EventLog_AddResourceData(Symbol value, int32_t severity) {
    static const Symbol kResource("Resource");
    return EventLog_AddSymbolData(kResource, value, severity, eDataAppend);
}

int32_t EventLog_AddControllerData(Symbol value, int32_t severity) {
    static const Symbol kController("Controller");
    return EventLog_AddSymbolData(kController, value, severity, eDataAppend);
}

void EventLog_Update() {
    EventLogRegistry* registry = EventLogGetRegistry();
    if (registry == nullptr)
        return;
    {
        // What threads kept while the lock was taken reaches the logs before their update.
        CriticalSectionGuard guard(registry->mLock);
        EventLogDeliverAllBatches(*registry);
    }
    // Logs are created and destroyed on the main thread, which runs this: no lock.
    for (size_t i = 0; i < registry->mLogs.size(); ++i)
        registry->mLogs[i]->Update();
}

void EventLog_PushThreadSuppression() {
    ++EventLogContext().mSuppression;
}

void EventLog_PopThreadSuppression() {
    --EventLogContext().mSuppression;
}

bool EventLog_IsThreadSuppressed() {
    return EventLogContext().mSuppression > 0;
}

bool EventLog_HasCurrentEvent() {
    return EventLogContext().mpInnermost != nullptr;
}

int32_t EventLog_GetCurrentEventSeverity() {
    const EventLoggerEvent* event = EventLogContext().mpInnermost;
    return event != nullptr ? event->mMaxSeverity : kEventLogNoEventSeverity;
}
