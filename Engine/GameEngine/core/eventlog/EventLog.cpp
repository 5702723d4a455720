#include "core/eventlog/EventLog.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "core/memory/LinearHeap.h"
#include "core/text/String.h"
#include "core/time/FrameTimer.h"
#include "os/sync/CriticalSection.h"

// The registered logs and the identifier counter. The lock guards the list and every
// hand-over, so a log receives events from one thread at a time.
class EventLogRegistry {
public:
    CriticalSection mLock{4000};
    std::vector<Ptr<EventLog>> mLogs;
    // Read without the lock, so that events nobody can receive cost no locking.
    std::atomic<int32_t> mLogCount{0};
    // Logs taking events at once; while there are none, finished events wait in their thread.
    std::atomic<int32_t> mAtOnceCount{0};
    // The last identifier handed out in a thread's block; the first is 1.
    std::atomic<int32_t> mLastEventID{0};
    // Tells this registry's identifier blocks from those of an earlier one.
    uint32_t mGeneration = 0;
};

namespace {

constexpr int32_t kEventLogNoEventSeverity = -10;
// Each thread takes event identifiers from the registry this many at a time: one shared
// counter bumped at every event made threads logging at once wait on each other's cache line.
constexpr int32_t kEventLogIdentifierBlock = 64;
// How long an ending thread and the shutdown wait for the registry's lock (a log may be busy
// on another thread) before they leave what waits to a later hand-over.
constexpr int64_t kEventLogExitWaitMilliseconds = 200;
constexpr int64_t kEventLogShutdownWaitMilliseconds = 1000;

std::atomic<uint32_t> gEventLogGeneration{0};
// Numbers a thread's ring when it starts to fill, so that a hand-over of every thread's rings
// takes them oldest first: a ring that started earlier holds events that ended earlier.
std::atomic<uint64_t> gEventLogRingTicket{0};
// Registries whose shutdown found the lock held too long: a thread may still be inside one, and
// its list may name logs destroyed since, so they are kept, untouched, until the process ends.
std::vector<EventLogRegistry*>& EventLogAbandonedRegistries() {
    static auto* sAbandoned = new std::vector<EventLogRegistry*>();
    return *sAbandoned;
}


// Every thread's context, so that any thread can hand over what waits in them.
struct EventLogContextList {
    std::mutex mLock;
    std::vector<EventLogThreadContext*> mContexts;
};

EventLogContextList& EventLogContexts() {
    static auto* sContexts = new EventLogContextList();  // outlives every thread's context
    return *sContexts;
}


bool EventLogHandOverAtExit(EventLogThreadContext& context);

struct EventLogContextOwner {
    EventLogThreadContext* mpContext = nullptr;
    ~EventLogContextOwner() {
        tpEventLogContext = nullptr;
        if (mpContext != nullptr && EventLogHandOverAtExit(*mpContext))
            delete mpContext;
        mpContext = nullptr;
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

// Takes `lock` within `milliseconds`; false when it stayed held.
bool EventLogEnterWithin(CriticalSection& lock, int64_t milliseconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!lock.TryEnter()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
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

// Hands the events waiting in `context` to every log, in the order they ended. The caller
// holds the registry's lock; the logs' answers are not kept (the events ended earlier).
void EventLogDeliverBatch(EventLogRegistry& registry, EventLogThreadContext& context) {
    const uint32_t end = context.mPublished.load(std::memory_order_acquire);
    for (uint32_t i = context.mConsumed.load(std::memory_order_relaxed); i != end; ++i) {
        EventLoggerEvent& event = *context.mRing[i % kEventLogRingSize];
        for (const Ptr<EventLog>& log : registry.mLogs)
            log->OnEventEnd(event);
    }
    // After the logs are done with the events: the thread may rewind its heap once it sees this.
    context.mConsumed.store(end, std::memory_order_release);
}

// Every thread's waiting events, thread by thread in the order their rings started to fill, with
// the calling thread's logging suppressed meanwhile; contexts left by ended threads are freed.
// The caller holds the registry's lock, which keeps every listed context alive (a thread ending
// takes it before it leaves the list), so the list's own lock is held only to look; the
// shutdown, which may race with threads ending after the registry is gone, holds it throughout.
void EventLogDeliverAllBatches(EventLogRegistry& registry, bool holdList = false) {
    EventLogContextList& list = EventLogContexts();
    // The caller's context exists before the list is locked: a log that logs while it is handed
    // events must not make one then.
    EventLogThreadContext& caller = EventLogContext();
    if (caller.mDelivering)
        return;  // a log's own work asked for a hand-over inside one
    std::unique_lock<std::mutex> listLock(list.mLock);
    std::vector<EventLogThreadContext*> waiting;
    for (EventLogThreadContext* context : list.mContexts)
        if (context->HasWaiting() || context->mOrphaned.load(std::memory_order_acquire))
            waiting.push_back(context);
    if (waiting.empty())
        return;
    if (!holdList)
        listLock.unlock();
    std::stable_sort(waiting.begin(), waiting.end(), [](EventLogThreadContext* a, EventLogThreadContext* b) {
        return a->mTicket.load(std::memory_order_acquire) < b->mTicket.load(std::memory_order_acquire);
    });
    ++caller.mSuppression;
    caller.mDelivering = true;
    for (EventLogThreadContext* context : waiting)
        if (context->HasWaiting())
            EventLogDeliverBatch(registry, *context);
    caller.mDelivering = false;
    --caller.mSuppression;
    std::vector<EventLogThreadContext*> ended;
    if (!holdList)
        listLock.lock();
    for (EventLogThreadContext* context : waiting) {
        if (context->mOrphaned.load(std::memory_order_acquire)) {
            ended.push_back(context);
            list.mContexts.erase(std::remove(list.mContexts.begin(), list.mContexts.end(), context),
                                 list.mContexts.end());
        }
    }
    listLock.unlock();
    for (EventLogThreadContext* context : ended)
        delete context;
}

// The thread's own waiting events, when a hand-over of its own must come after them.
void EventLogDeliverOwnBatch(EventLogRegistry& registry, EventLogThreadContext& context) {
    if (context.HasWaiting()) {
        context.mDelivering = true;
        EventLogDeliverBatch(registry, context);
        context.mDelivering = false;
    }
}

// Hands over a full ring (out of line: the common keep saves no registers for it). It goes
// alone: threads logging at once then never read each other's events, which costs more than
// the whole hand-over. So its events may reach the logs before events another thread ended
// earlier and still keeps; every other hand-over point delivers all threads' rings, oldest first.
[[gnu::noinline]] void EventLogHandOverFullRing(EventLogRegistry& registry, EventLogThreadContext& context) {
    CriticalSectionGuard guard(registry.mLock);
    EventLogDeliverOwnBatch(registry, context);
}

// Keeps a finished event for the logs taking batches. A ring that is full then is handed over
// at once, so the thread's heap can be rewound at its next outermost end.
void EventLogKeepForBatch(EventLogRegistry& registry, EventLogThreadContext& context, EventLoggerEvent& event) {
    const uint32_t published = context.mPublished.load(std::memory_order_relaxed);
    // Only this thread fills the ring, so it is truly empty when this says so.
    if (published == context.mConsumed.load(std::memory_order_acquire))
        context.mTicket.store(gEventLogRingTicket.fetch_add(1, std::memory_order_acq_rel), std::memory_order_release);
    context.mRing[published % kEventLogRingSize] = &event;
    context.mPublished.store(published + 1, std::memory_order_release);
    if (published + 1 - context.mConsumed.load(std::memory_order_acquire) == kEventLogRingSize)
        EventLogHandOverFullRing(registry, context);
}

// A thread ending hands over every thread's waiting events (its own among them, so a log sees
// what other threads ended before) and leaves the list, under the registry's lock so that no
// hand-over elsewhere is reading its context; false when that lock stayed held too long: the
// context then stays listed, its events and heap kept, for the next hand-over of every thread's
// events to deliver and free.
bool EventLogHandOverAtExit(EventLogThreadContext& context) {
    EventLogContextList& list = EventLogContexts();
    EventLogRegistry* registry = gEventLogRegistry.load(std::memory_order_acquire);
    if (registry != nullptr && !EventLogEnterWithin(registry->mLock, kEventLogExitWaitMilliseconds)) {
        context.mOrphaned.store(true, std::memory_order_release);
        return false;
    }
    if (registry != nullptr && context.HasWaiting()) {
        tpEventLogContext = &context;  // the hand-over raises this thread's suppression
        EventLogDeliverAllBatches(*registry);
        tpEventLogContext = nullptr;
    }
    {
        std::lock_guard<std::mutex> guard(list.mLock);
        list.mContexts.erase(std::remove(list.mContexts.begin(), list.mContexts.end(), &context),
                             list.mContexts.end());
    }
    if (registry != nullptr)
        registry->mLock.Leave();
    return true;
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

EventLog::EventLog(EventLogDelivery delivery) : mDelivery(delivery) {
    Ptr<EventLog> self(this);
    EventLogRegistry* registry = EventLogGetRegistry();
    if (registry == nullptr)
        return;
    CriticalSectionGuard guard(registry->mLock);
    // A new log receives only events that end after it is registered.
    EventLogDeliverAllBatches(*registry);
    registry->mLogs.push_back(self);
    registry->mLogCount.store(int32_t(registry->mLogs.size()), std::memory_order_release);
    if (delivery == EventLogDelivery::kAtOnce)
        registry->mAtOnceCount.fetch_add(1, std::memory_order_acq_rel);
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
            if (mDelivery == EventLogDelivery::kAtOnce)
                registry->mAtOnceCount.fetch_sub(1, std::memory_order_acq_rel);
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
    if (!EventLogEnterWithin(registry->mLock, kEventLogShutdownWaitMilliseconds)) {
        // A log is stuck inside a hand-over on another thread: freeing the registry under it
        // would crash that thread. It is kept; no new event reaches it.
        EventLogAbandonedRegistries().push_back(registry);
        return;
    }
    EventLogDeliverAllBatches(*registry, true);
    registry->mLogs.clear();
    registry->mLogCount.store(0, std::memory_order_release);
    registry->mAtOnceCount.store(0, std::memory_order_release);
    registry->mLock.Leave();
    delete registry;
}

bool EventLog_IsActive() {
    return EventLogGetRegistry() != nullptr;
}

// BeginEvent when the thread has no context yet or the heap's page is full.
void EventLogBeginSlowly() {
    EventLogThreadContext& context = EventLogContext();
    if (EventLogGetRegistry() == nullptr || context.mSuppression > 0)
        return;
    if (void* block = context.mHeap.Alloc(int32_t(sizeof(EventLoggerEvent)), 8))
        EventLogOpen(context, block);  // else out of memory: no event is opened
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
    const uint32_t start = event.mOfferStart;
    EventDataItem* stored = nullptr;
    for (uint32_t i = start; i < context.mOffers.Size(); ++i)
        stored = EventLogStore(event, context.mOffers[i]);
    context.mOffers.Resize(start);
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
// and item comes from one block of the heap (one slot of each per offer, walked by one pointer),
// and a name is looked for along the group list only when it may have been seen. The same groups,
// order and merges as storing the offers one by one; false, with nothing built, when the heap
// refuses the block.
bool EventLogBuildGroups(EventLoggerEvent& event, const EventLogOffer* offers, uint32_t count) {
    struct Slot {
        EventDataGroup mGroup;
        EventDataItem mItem;
    };
    auto* slot = static_cast<Slot*>(event.GetHeap()->Alloc(int32_t(count * sizeof(Slot)), 8));
    if (slot == nullptr)
        return false;
    int32_t groupCount = 0;
    EventDataGroup* head = nullptr;
    EventDataGroup* tail = nullptr;
    // One bit per name seen so far (by the name's low bits): a name whose bit is clear starts a
    // group without a search, which is the common case of an event's few distinct names.
    uint64_t seen = 0;
    for (const EventLogOffer* offer = offers; offer != offers + count; ++offer) {
        const uint64_t name = offer->mName;
        const uint64_t bit = uint64_t(1) << (name & 63);
        EventDataGroup* group = nullptr;
        if ((seen & bit) != 0) {
            for (EventDataGroup* own = head; own != nullptr; own = own->mpNext) {
                if (own->mName.GetCRC() == name) {
                    group = own;
                    break;
                }
            }
            if (group != nullptr) {
                if (EventDataItem* target = EventLogBuiltMergeTarget(*group, *offer)) {
                    EventLogMerge(*target, offer->GetItem(), offer->mMode);
                    continue;
                }
            }
        }
        seen |= bit;
        // Every field written once, in place.
        EventDataItem* item = &slot->mItem;
        item->mpNext = nullptr;
        item->mKind = offer->mKind;
        item->mSeverity = offer->mSeverity;
        item->mValue.mSymbol = offer->mValue;
        if (group != nullptr) {
            item->mpPrev = group->mpLastItem;
            group->mpLastItem->mpNext = item;
            group->mpLastItem = item;
            ++group->mItemCount;
            ++slot;
            continue;
        }
        item->mpPrev = nullptr;
        group = &slot->mGroup;
        ++slot;
        group->mpPrev = nullptr;
        group->mName = Symbol(name);
        group->mItemCount = 1;
        group->mpFirstItem = item;
        group->mpLastItem = item;
        // Newest name first.
        group->mpNext = head;
        if (head != nullptr)
            head->mpPrev = group;
        else
            tail = group;
        head = group;
        ++groupCount;
    }
    event.mpFirstGroup = head;
    event.mpLastGroup = tail;
    event.mGroupCount = groupCount;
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
    // What ended before (on this thread, or on others that it has seen end) comes first.
    EventLogDeliverAllBatches(registry);
    // A log reading its storage inside the call must not start a hand-over into itself.
    context.mDelivering = true;
    for (const Ptr<EventLog>& log : registry.mLogs)
        result = std::max(result, log->OnEventData(event, *stored));
    context.mDelivering = false;
    return result;
}

}  // namespace

// An offer that finds the offer stack full: it grows, then the offer goes as usual.
int32_t EventLogOfferItemSlowly(Symbol name, uint8_t kind, uint64_t value, int8_t severity, EventDataMode mode) {
    if (!EventLogContext().mOffers.Reserve())
        return 1;  // out of memory: the item is lost, as a refused heap block would lose it
    return EventLogOfferItem(name, kind, value, severity, mode);
}

int32_t EventLogOfferSevere(EventLogThreadContext& context, EventLoggerEvent& event) {
    EventLogRegistry* registry = EventLogGetRegistry();
    if (registry == nullptr)
        return 1;
    return EventLogHandOverItem(*registry, context, event);
}

namespace {

// Hands a finished event to every log: kept for a later hand-over while every log takes
// batches (answer 1), else at once after what this thread kept, the logs' largest answer.
int32_t EventLogHandOver(EventLogRegistry& registry, EventLogThreadContext& context, EventLoggerEvent& event) {
    if (registry.mAtOnceCount.load(std::memory_order_acquire) == 0) {
        EventLogKeepForBatch(registry, context, event);
        return 1;
    }
    int32_t result = 1;
    CriticalSectionGuard guard(registry.mLock);
    EventLogDeliverOwnBatch(registry, context);
    context.mDelivering = true;
    for (const Ptr<EventLog>& log : registry.mLogs)
        result = std::max(result, log->OnEventEnd(event));
    context.mDelivering = false;
    return result;
}

// A finished event some log receives: its groups built from the offers, "EventFrame" added,
// numbered and handed over; the logs' answer.
int32_t EventLogCommit(EventLogRegistry& registry, EventLogThreadContext& context, EventLoggerEvent& event) {
    // "EventFrame" goes in last, as an appended number: after the offers, under its name.
    constexpr Symbol kEventFrame("EventFrame");
    const uint64_t frame = uint64_t(int64_t(FrameTimer::Get().GetFrameCount()));
    context.mOffers.Push({kEventFrame.GetCRC(), frame, eDataInt, 0, eDataAppend});
    const uint32_t start = event.mOfferStart;
    if (event.mpFirstGroup != nullptr ||
        !EventLogBuildGroups(event, context.mOffers.Data() + start, context.mOffers.Size() - start))
        EventLogStoreOffers(context, event);
    // An outermost event (most) is numbered here; a nested one numbers its open parents first.
    if (event.mpParent != nullptr)
        EventLogAssignIdentifiers(registry, context, event);
    else if (event.mEventID == 0)
        event.mEventID = EventLogTakeIdentifier(registry, context);
    return EventLogHandOver(registry, context, event);
}

}  // namespace

int32_t EventLogEndSevere(EventLogRegistry& registry, EventLogThreadContext& context, EventLoggerEvent& event) {
    if (registry.mLogCount.load(std::memory_order_acquire) == 0)
        return EventLogFinishEnd(context, event, 1);  // no log: dropped unstored
    EventLogSuppressScope suppress(context);
    return EventLogFinishEnd(context, event, EventLogCommit(registry, context, event));
}

int32_t EventLog_AddCStringData(Symbol name, const char* text, int32_t severity, EventDataMode mode) {
    return EventLogOfferItem(name, eDataSymbol, Symbol(text).GetCRC(), int8_t(severity), mode);
}

int32_t EventLog_AddStringData(Symbol name, const String& text, int32_t severity, EventDataMode mode) {
    return EventLogOfferItem(name, eDataSymbol, Symbol(text).GetCRC(), int8_t(severity), mode);
}

void EventLog_Flush() {
    if (EventLogRegistry* registry = EventLogGetRegistry()) {
        CriticalSectionGuard guard(registry->mLock);
        EventLogDeliverAllBatches(*registry);
    }
}

void EventLog_Update() {
    EventLogRegistry* registry = EventLogGetRegistry();
    if (registry == nullptr)
        return;
    // What threads kept for the logs reaches them before their update.
    EventLog_Flush();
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
