/*
 * Keeps named counters on one intrusive global list and describes their types to the reflection
 * system. Constructing a counter links it and destroying it unlinks it, so the list holds live
 * counters only. The built-in counters are function-local statics, made when first asked for, and
 * "top" also enters the root array at that moment. The type descriptions at the end pair each type
 * with a lifecycle table that reflection code can call.
 */
#include "app/services/PerfCounter.h"

#include <utility>

#include "containers/LinkedList.h"
#include "core/time/Timer.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/containers/MapDescription.h"

namespace {

// Links run through each counter's own mpPrev and mpNext, so a counter can be on this list only
// once and the list owns none of them.
LinkedList<PerfCounter> sCounters;

}  // namespace

PerfCounter::ChildCallInfo::ChildCallInfo() : mStartTime(Timer::ReadCycles()) {}

// The list stores this object's address, so a counter must stay where it was built until its
// destructor runs.
PerfCounter::PerfCounter(String name) : mName(std::move(name)) {
    sCounters.Append(this);
}

PerfCounter::~PerfCounter() {
    sCounters.Remove(this);
}

int32_t PerfCounter::GetCount() {
    return sCounters.mCount;
}

PerfCounter* PerfCounter::GetFirst() {
    return sCounters.mpHead;
}

DCArray<PerfCounter*>& PerfCounter::GetRoots() {
    static DCArray<PerfCounter*> sRoots;
    return sRoots;
}

PerfCounter& PerfCounter::GetTop() {
    static PerfCounter sTop(String("top"));
    // Initialised once, after sTop is complete, so however often GetTop is called the root array
    // receives "top" a single time. The loop and rendering counters have no such step and are not
    // roots.
    static const bool sAdded = [] {
        GetRoots().AddElement(&sTop);
        return true;
    }();
    (void)sAdded;
    return sTop;
}

PerfCounter& PerfCounter::GetLoopCounter() {
    static PerfCounter sLoop(String("GameEngine::Loop"));
    return sLoop;
}

PerfCounter& PerfCounter::GetRenderingCounter() {
    static PerfCounter sRendering(String("Rendering"));
    return sRendering;
}

// ---- Type descriptions ----------------------------------------------------------------------

namespace {

// Counters are not made through reflection: create answers nothing, and the other entries
// do nothing beyond the object's own destructor.
void* CreateNothing() { return nullptr; }
// Frees the memory as well, so it suits only counters made with new, not the function-local
// statics above. The destructor unlinks the counter first.
void DeleteCounter(void* pObj) { delete static_cast<PerfCounter*>(pObj); }
void DoNothing(void*) {}
void CopyNothing(void*, const void*) {}
// Runs the destructor alone, for storage that someone else owns; the counter still leaves the
// global list.
void DestroyCounter(void* pObj) { static_cast<PerfCounter*>(pObj)->~PerfCounter(); }
constexpr MetaLifecycleTable kCounterLifecycle{&CreateNothing, &DeleteCounter, &DoNothing, &CopyNothing, &DestroyCounter, nullptr};

void DescribeCounter(MetaClassDescription* desc) {
    desc->mpLifecycle = &kCounterLifecycle;
}

using ChildCallInfo = PerfCounter::ChildCallInfo;

void* CreateCallInfo() { return new ChildCallInfo(); }
void DeleteCallInfo(void* pObj) { delete static_cast<ChildCallInfo*>(pObj); }
// Builds a record in storage the caller provides. As with any new record, its start time is read
// at this moment.
void ConstructCallInfo(void* pStorage) {
    if (pStorage != nullptr)
        new (pStorage) ChildCallInfo();
}
// Copy-constructs into raw storage, so the copy keeps the source's start time instead of reading
// the clock again. A null on either side leaves the storage untouched.
void CopyCallInfo(void* pStorage, const void* pSource) {
    if (pStorage != nullptr && pSource != nullptr)
        new (pStorage) ChildCallInfo(*static_cast<const ChildCallInfo*>(pSource));
}
// A record holds only plain numbers, so its destroy entry can be DoNothing.
constexpr MetaLifecycleTable kCallInfoLifecycle{&CreateCallInfo, &DeleteCallInfo, &ConstructCallInfo, &CopyCallInfo, &DoNothing, nullptr};

void DescribeCallInfo(MetaClassDescription* desc) {
    // Sized for exactly the three members added below; describing a fourth needs a larger array.
    static MetaMemberRecord sMembers[3];
    desc->mpLifecycle = &kCallInfoLifecycle;
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mStartTime", KV_META_OFFSET_OF(ChildCallInfo, mStartTime), GetTypeDescription<uint64_t>());
    members.Add(sMembers[1], "mCalls", KV_META_OFFSET_OF(ChildCallInfo, mCalls), GetTypeDescription<int32_t>());
    members.Add(sMembers[2], "mElapsed", KV_META_OFFSET_OF(ChildCallInfo, mElapsed), GetTypeDescription<float>());
}

void DescribeCounterPointer(MetaClassDescription* desc) {
    // This table is for the pointer type itself; the counter's own lifecycle table plays no part
    // here.
    desc->mpLifecycle = &MetaStandardLifecycle<PerfCounter*>::kTable;
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<PerfCounter>::Get() {
    return MetaBuildDescription<PerfCounter>(&DescribeCounter);
}

MetaClassDescription* MetaTypeDescriptor<PerfCounter::ChildCallInfo>::Get() {
    return MetaBuildDescription<PerfCounter::ChildCallInfo>(&DescribeCallInfo);
}

MetaClassDescription* MetaTypeDescriptor<PerfCounter*>::Get() {
    return MetaBuildDescription<PerfCounter*>(&DescribeCounterPointer);
}
