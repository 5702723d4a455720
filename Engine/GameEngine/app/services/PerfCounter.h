#pragma once
// Named profiling counters. Each counter keeps, per child counter, a record of the calls into
// it, so counters form a call tree; every live counter is on one global list and the root
// counters ("top") sit in a global array. The engine makes "top" at start-up and
// "GameEngine::Loop" and "Rendering" the first time the frame driver and its rendering step
// run; it records no times into them yet. Main thread only (the list takes no lock).
#include <cstdint>

#include "containers/DCArray.h"
#include "containers/Map.h"
#include "core/text/String.h"

class PerfCounter {
public:
    // One child's calls: taken at creation from the high-resolution counter.
    struct ChildCallInfo {
        ChildCallInfo();
        uint64_t mStartTime;
        int32_t mCalls = 0;
        float mElapsed = 0.0f;
    };
    using ChildMap = Map<PerfCounter*, ChildCallInfo>;

    // Takes the name and appends the counter to the global list.
    explicit PerfCounter(String name);
    PerfCounter(const PerfCounter&) = delete;
    PerfCounter& operator=(const PerfCounter&) = delete;
    // Takes the counter off the global list.
    ~PerfCounter();

    const String& GetName() const { return mName; }
    ChildMap& GetChildren() { return mChildren; }
    // The record of `child`, made when it is the first call into it.
    ChildCallInfo& GetChildInfo(PerfCounter* child) { return mChildren[child]; }

    // The global list: its length, first and last counter.
    static int32_t GetCount();
    static PerfCounter* GetFirst();
    PerfCounter* GetNext() const { return mpNext; }
    // The root counters (start-up adds "top").
    static DCArray<PerfCounter*>& GetRoots();
    // "top": made on first use and added to the roots.
    static PerfCounter& GetTop();
    // The frame driver's counters, made on first use.
    static PerfCounter& GetLoopCounter();
    static PerfCounter& GetRenderingCounter();

    // Links of the global list.
    PerfCounter* mpPrev = nullptr;
    PerfCounter* mpNext = nullptr;

private:
    // The flag and the two user words keep the counter's record whole; nothing here reads them.
    [[maybe_unused]] bool mbFlag = false;
    String mName;
    [[maybe_unused]] void* mpUser = nullptr;
    ChildMap mChildren;
    [[maybe_unused]] void* mpUser2 = nullptr;
};

#include "meta/reflection/descriptions/TypeDescription.h"

KV_META_CLASS_NAME(PerfCounter)
KV_META_STRUCT_NAME(PerfCounter::ChildCallInfo)
KV_META_DECLARE_TYPE(PerfCounter)
KV_META_DECLARE_TYPE(PerfCounter::ChildCallInfo)
KV_META_DECLARE_TYPE(PerfCounter*)
