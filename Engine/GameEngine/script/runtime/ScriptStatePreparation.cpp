// States made ahead of time. A start makes three fresh states one after another (the
// framer's, the project script's and the boot script's), each some 1,300 script functions
// entered into a new Lua state; the start-up asks for them early and workers make them while
// the main thread goes on with its own steps. Each is made over a heap of its own, and only
// the record of its slot is written by its job; the main thread reads it after the wait.
#include <cstring>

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
    JobHandleBase mJob;
    const char* mpText = nullptr;  // compiled in the state too
};

// The registry key of a chunk compiled ahead of time.
const char kPreparedChunkKey = 0;

struct PreparedStates {
    PreparedState mStates[kMostPrepared];
    int32_t mNext = 0;   // the next one to hand out
    int32_t mCount = 0;  // asked for
};

PreparedStates& Prepared() {
    static PreparedStates sPrepared;
    return sPrepared;
}

void BuildPreparedState(void* user) {
    PreparedState* prepared = static_cast<PreparedState*>(user);
    LuaHeap* heap = new LuaHeap();
    heap->Create();  // without its pool it serves every block from the engine heap, as the manager's does
    if (!BuildScriptState(heap, &prepared->mSetUp)) {
        delete heap;
        return;
    }
    // Compiled as RunString compiles it (named by the text itself, source only). A text that
    // fails is compiled again when it runs, and fails there as it always did.
    lua_State* L = prepared->mSetUp.mpState;
    const char* text = prepared->mpText;
    if (text == nullptr || luaL_loadbufferx(L, text, std::strlen(text), text, "t") != LUA_OK) {
        lua_settop(L, 0);
        return;
    }
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kPreparedChunkKey);
    prepared->mSetUp.mpCompiledText = text;
}

// Waits for the job of `prepared` (when there is one) and answers whether it made a state.
bool FinishPreparation(PreparedState& prepared) {
    if (!prepared.mJob.IsEmpty()) {
        if (JobScheduler* scheduler = JobScheduler::Get())
            scheduler->Wait(prepared.mJob);
        prepared.mJob.Reset();
    }
    return prepared.mSetUp.mpState != nullptr;
}

}  // namespace

void ScriptManager::PrepareStates(int32_t count, const char* firstText) {
    DiscardPreparedStates();
    JobScheduler* scheduler = JobScheduler::Get();
    if (scheduler == nullptr)
        return;  // the states are made when they are needed, as always
    PreparedStates& prepared = Prepared();
    prepared.mCount = count < kMostPrepared ? count : kMostPrepared;
    for (int32_t i = 0; i < prepared.mCount; ++i) {
        prepared.mStates[i].mpText = i == 0 ? firstText : nullptr;
        prepared.mStates[i].mJob = scheduler->SubmitGenericJob(&BuildPreparedState, &prepared.mStates[i]);
    }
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

bool TakePreparedScriptState(ScriptStateSetUp* pOut) {
    PreparedStates& prepared = Prepared();
    while (prepared.mNext < prepared.mCount) {
        PreparedState& next = prepared.mStates[prepared.mNext++];
        if (FinishPreparation(next)) {
            *pOut = next.mSetUp;
            next.mSetUp = ScriptStateSetUp();
            return true;
        }
    }
    return false;
}

void ScriptManager::DiscardPreparedStates() {
    PreparedStates& prepared = Prepared();
    for (; prepared.mNext < prepared.mCount; ++prepared.mNext) {
        PreparedState& left = prepared.mStates[prepared.mNext];
        if (!FinishPreparation(left))
            continue;
        lua_close(left.mSetUp.mpState);
        delete left.mSetUp.mpHeap;
        left.mSetUp = ScriptStateSetUp();
    }
    prepared.mNext = 0;
    prepared.mCount = 0;
}
