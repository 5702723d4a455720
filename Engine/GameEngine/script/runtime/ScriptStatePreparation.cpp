// States made ahead of time. A start makes three fresh states one after another (the
// framer's, the project script's and the boot script's), each some 1,300 script functions
// entered into a new Lua state; the start-up asks for them early and workers make them while
// the main thread goes on with its own steps, each over a heap of its own: one ahead of the
// state in use, and one more over the heap of each closed state, made ready again (its pages
// stay warm), so a start touches two pools.
// A job writes only its record, and only once it has claimed it; the main thread reads it after
// the wait, or claims it first and makes the state itself when the job has not started yet.
// A closed prepared state whose close runs none of the game's finalizers is closed off the main
// thread too: by the job that makes the next state over its heap, before it makes that state,
// or, when no later state takes the heap, by a job of its own (claimed by the main thread when
// it has not started by the end of the shutdown, FinishStateCloses).
#include <atomic>
#include <cstring>
#include <vector>

#include <lua.hpp>

#include "core/jobs/JobHandle.h"
#include "core/jobs/JobScheduler.h"
#include "script/base/LuaHeap.h"
#include "script/runtime/ScriptManager.h"
#include "script/runtime/ScriptManagerData.h"

namespace {

constexpr int32_t kMostPrepared = 3;

struct PreparedState {
    ScriptStateSetUp mSetUp;
    LuaHeap* mpHeap = nullptr;
    lua_State* mpCloseFirst = nullptr;  // a closed state over mpHeap, closed before the state is made
    const char* mpText = nullptr;       // compiled in the state too
    std::atomic<bool> mbClaimed{false};
    JobHandleBase mJob;  // kept until the job has ended
};

// A closed state's close under way on a worker, no state being made after it.
struct ClosingState {
    lua_State* mpState = nullptr;
    LuaHeap* mpHeap = nullptr;
    std::atomic<bool> mbClaimed{false};
    JobHandleBase mJob;
};

// One record per state a preparation makes, so a job that lost its claim never meets a record
// in use again before the next preparation, which waits for it.
struct Preparation {
    PreparedState mStates[kMostPrepared];
    int32_t mCount = 0;                 // asked for
    int32_t mStarted = 0;               // being made or made: the last started is mStarted - 1
    int32_t mTaken = 0;
    const char* mpFirstText = nullptr;
    std::vector<LuaHeap*> mSpareHeaps;  // of closed prepared states, ready again
    ClosingState mClosings[kMostPrepared];
    int32_t mClosingCount = 0;
};

Preparation& Prepared() {
    static Preparation sPrepared;
    return sPrepared;
}

// The registry key of a chunk compiled ahead of time.
const char kPreparedChunkKey = 0;

// The state owns every block of its heap's pool: the close need not give them back one by one,
// the pool is made ready again at once afterwards.
void CloseOverHeap(lua_State* L, LuaHeap* pHeap) {
    pHeap->BeginRelease();
    lua_close(L);
    pHeap->EndRelease();
}

// Makes the state of `prepared` over its heap; on the worker, or on the main thread that
// claimed it first.
void BuildClaimedState(PreparedState& prepared) {
    if (prepared.mpCloseFirst != nullptr) {
        CloseOverHeap(prepared.mpCloseFirst, prepared.mpHeap);
        prepared.mpCloseFirst = nullptr;
    }
    if (!BuildScriptState(prepared.mpHeap, &prepared.mSetUp))
        return;
    // Compiled as RunString compiles it (named by the text itself, source only). A text that
    // fails is compiled again when it runs, and fails there as it always did.
    lua_State* L = prepared.mSetUp.mpState;
    const char* text = prepared.mpText;
    if (text == nullptr || luaL_loadbufferx(L, text, std::strlen(text), text, "t") != LUA_OK) {
        lua_settop(L, 0);
        return;
    }
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kPreparedChunkKey);
    prepared.mSetUp.mpCompiledText = text;
}

void BuildPreparedState(void* user) {
    PreparedState& prepared = *static_cast<PreparedState*>(user);
    if (!prepared.mbClaimed.exchange(true, std::memory_order_acq_rel))
        BuildClaimedState(prepared);
}

LuaHeap* TakeSpareHeap(Preparation& preparation) {
    if (preparation.mSpareHeaps.empty()) {
        LuaHeap* heap = new LuaHeap();
        heap->Create();  // without its pool it serves every block from the engine heap, as the manager's does
        return heap;
    }
    LuaHeap* heap = preparation.mSpareHeaps.back();
    preparation.mSpareHeaps.pop_back();
    return heap;
}

// Starts making the next state, over a spare heap or, with `closeFirst`, over `pHeap` once the
// closed state `closeFirst` over it is closed; false when none is left to make or there is no
// scheduler.
bool StartNext(Preparation& preparation, lua_State* closeFirst = nullptr, LuaHeap* pHeap = nullptr) {
    JobScheduler* scheduler = JobScheduler::Get();
    if (preparation.mStarted >= preparation.mCount || scheduler == nullptr)
        return false;
    PreparedState& state = preparation.mStates[preparation.mStarted++];
    state.mSetUp = ScriptStateSetUp();
    state.mpHeap = closeFirst != nullptr ? pHeap : TakeSpareHeap(preparation);
    state.mpCloseFirst = closeFirst;
    state.mpText = preparation.mpFirstText;
    preparation.mpFirstText = nullptr;
    state.mbClaimed.store(false, std::memory_order_relaxed);
    state.mJob = scheduler->SubmitGenericJob(&BuildPreparedState, &state);
    return true;
}

// Ends the making of `state`: here when its job has not started (the job then ends at once
// whenever it runs), else waited for. Its heap goes back when it made no state.
void FinishState(Preparation& preparation, PreparedState& state) {
    if (!state.mbClaimed.exchange(true, std::memory_order_acq_rel)) {
        BuildClaimedState(state);
    } else {
        if (JobScheduler* scheduler = JobScheduler::Get())
            scheduler->Wait(state.mJob);
        state.mJob.Reset();
    }
    if (state.mSetUp.mpState == nullptr && state.mpHeap != nullptr)
        preparation.mSpareHeaps.push_back(state.mpHeap);
    state.mpHeap = nullptr;
}

// Waits for the jobs that lost their claim to end.
void WaitForJobs(Preparation& preparation) {
    for (PreparedState& state : preparation.mStates) {
        if (!state.mJob.IsEmpty())
            if (JobScheduler* scheduler = JobScheduler::Get())
                scheduler->Wait(state.mJob);
        state.mJob.Reset();
    }
}

void CloseClaimedState(void* user) {
    ClosingState& closing = *static_cast<ClosingState*>(user);
    if (!closing.mbClaimed.exchange(true, std::memory_order_acq_rel))
        CloseOverHeap(closing.mpState, closing.mpHeap);
}

// Ends every close under way (here when its job has not started) and frees their heaps.
void FinishClosings(Preparation& preparation) {
    for (int32_t i = 0; i < preparation.mClosingCount; ++i) {
        ClosingState& closing = preparation.mClosings[i];
        if (!closing.mbClaimed.exchange(true, std::memory_order_acq_rel))
            CloseOverHeap(closing.mpState, closing.mpHeap);
        // A job that lost its claim ends before its record serves another close.
        if (JobScheduler* scheduler = JobScheduler::Get(); scheduler != nullptr && !closing.mJob.IsEmpty())
            scheduler->Wait(closing.mJob);
        closing.mJob.Reset();
        delete closing.mpHeap;
        closing.mpState = nullptr;
        closing.mpHeap = nullptr;
    }
    preparation.mClosingCount = 0;
}

void FreeSpareHeaps(Preparation& preparation) {
    for (LuaHeap* heap : preparation.mSpareHeaps)
        delete heap;
    preparation.mSpareHeaps.clear();
}

}  // namespace

void ScriptManager::PrepareStates(int32_t count, const char* firstText) {
    DiscardPreparedStates();
    FinishStateCloses();
    Preparation& preparation = Prepared();
    preparation.mCount = count < kMostPrepared ? count : kMostPrepared;
    preparation.mpFirstText = firstText;
    if (!StartNext(preparation))
        DiscardPreparedStates();  // the states are made when they are needed, as always
}

bool TakePreparedScriptState(ScriptStateSetUp* pOut) {
    Preparation& preparation = Prepared();
    if (preparation.mTaken >= preparation.mStarted)
        return false;
    PreparedState& state = preparation.mStates[preparation.mTaken++];
    FinishState(preparation, state);
    const ScriptStateSetUp setUp = state.mSetUp;
    state.mSetUp = ScriptStateSetUp();
    if (preparation.mTaken == preparation.mStarted && !StartNext(preparation))
        FreeSpareHeaps(preparation);
    if (setUp.mpState == nullptr)
        return false;
    *pOut = setUp;
    return true;
}

bool KeepPreparedHeap(LuaHeap* pHeap) {
    Preparation& preparation = Prepared();
    if (preparation.mStarted >= preparation.mCount)
        return false;  // no state is made after it: the caller frees it
    preparation.mSpareHeaps.push_back(pHeap);
    StartNext(preparation);
    return true;
}

bool ClosePreparedStateAway(lua_State* L, LuaHeap* pHeap, const LuaFinalizerRecord& finalizers) {
    JobScheduler* scheduler = JobScheduler::Get();
    if (scheduler == nullptr || !finalizers.Matches(L))
        return false;
    Preparation& preparation = Prepared();
    // The next state is made over this heap, its pages warm, once the job has closed `L`.
    if (preparation.mStarted < preparation.mCount)
        return StartNext(preparation, L, pHeap);
    if (preparation.mClosingCount == kMostPrepared)
        return false;
    ClosingState& closing = preparation.mClosings[preparation.mClosingCount++];
    closing.mpState = L;
    closing.mpHeap = pHeap;
    closing.mbClaimed.store(false, std::memory_order_relaxed);
    closing.mJob = scheduler->SubmitGenericJob(&CloseClaimedState, &closing);
    return true;
}

bool PushPreparedChunk(lua_State* L, const String& text) {
    ScriptManagerData& data = GetScriptManagerData();
    const char* compiled = data.mpCompiledText;
    if (compiled == nullptr || L != data.mpMainState || std::strlen(compiled) != text.length() ||
        std::memcmp(compiled, text.c_str(), text.length()) != 0)
        return false;
    data.mpCompiledText = nullptr;
    lua_rawgetp(L, LUA_REGISTRYINDEX, &kPreparedChunkKey);
    lua_pushnil(L);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kPreparedChunkKey);
    return true;
}

void ScriptManager::FinishStateCloses() {
    FinishClosings(Prepared());
}

void ScriptManager::DiscardPreparedStates() {
    Preparation& preparation = Prepared();
    while (preparation.mTaken < preparation.mStarted) {
        PreparedState& state = preparation.mStates[preparation.mTaken++];
        FinishState(preparation, state);
        if (state.mSetUp.mpState != nullptr) {
            lua_close(state.mSetUp.mpState);
            delete state.mSetUp.mpHeap;
            state.mSetUp = ScriptStateSetUp();
        }
    }
    WaitForJobs(preparation);
    preparation.mCount = 0;
    preparation.mStarted = 0;
    preparation.mTaken = 0;
    preparation.mpFirstText = nullptr;
    FreeSpareHeaps(preparation);
}
