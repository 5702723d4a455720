/*
 * Runs a script node's text on a script thread, or queues it for after the exit. Update starts it
 * once; a blocking node then stays eRunning until the thread stops, while a non-blocking one
 * completes immediately and leaves the thread going.
 */
#include "dialog/runtime/nodes/DlgNodeInstanceScript.h"

#include <lua.hpp>

#include "dialog/nodes/DlgNodeClasses.h"
#include "script/runtime/ScriptManager.h"
#include "script/runtime/ScriptThread.h"

int32_t DlgNodeInstanceScript::Update() {
    if (BeginUpdate() || CompleteEvaluation())
        return mState;
    if (mState == eNotStarted) {
        auto* script = dynamic_cast<DlgNodeScript*>(GetNode());
        CountStart();
        if (script == nullptr) {
            mState = eComplete;
            return mState;
        }
        if (!ThreadRunning() && !script->mScriptText.empty()) {
            if (script->mbExecuteOnInstanceRetire)
                AddPostExitScriptCall(script->mScriptText);
            else
                StartText(script->mScriptText);
        }
        mState = script->mbBlocking ? eRunning : eComplete;
    }
    // Also reached in the starting update: a blocking node with empty or queued text has no
    // thread, so it completes right away.
    if (mState == eRunning && !ThreadRunning()) {
        mState = eComplete;
        mThread.Reset();
    }
    return mState;
}

bool DlgNodeInstanceScript::ThreadRunning() const {
    const ScriptThread* thread = mThread.Get();
    return thread != nullptr && !thread->IsStopped();
}

void DlgNodeInstanceScript::StartText(const String& text) {
    lua_State* L = ScriptManager::GetState();
    if (L == nullptr)
        return;
    // Remembered so that the final lua_settop removes whatever was pushed after it.
    const int top = lua_gettop(L);
    if (!ScriptManager::LoadBuffer(L, text.c_str(), text.size()))
        return;
    // The chunk's environment becomes {self = the run's table} reading and writing through to
    // the globals.
    if (lua_getupvalue(L, -1, 1) != nullptr) {
        lua_createtable(L, 0, 1);
        mUserTable.Push(L);
        lua_setfield(L, -2, "self");
        lua_createtable(L, 0, 2);
        // Index -3 is the old environment, beneath the new table and its metatable; both metatable
        // fields get a copy of it.
        lua_pushvalue(L, -3);
        lua_setfield(L, -2, "__index");
        lua_pushvalue(L, -3);
        lua_setfield(L, -2, "__newindex");
        lua_setmetatable(L, -2);
        // Removes the old environment, leaving the new one directly above the chunk as
        // lua_setupvalue expects.
        lua_remove(L, -2);
        // lua_setupvalue pops the value only on success, so a failure needs the pop here to bring
        // the chunk back to the top for StartThread.
        if (lua_setupvalue(L, -2, 1) == nullptr)
            lua_pop(L, 1);
    }
    mThread = ScriptManager::StartThread(L, -1, 0);
    lua_settop(L, top);
}

void DlgContextVisitor::Visit(const Ptr<DlgNodeInstanceScript>& instance) { VisitNodeInstance(instance); }
