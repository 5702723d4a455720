/*
 * Runs script functions as Lua coroutines that can wait for time, frames, property callbacks,
 * dialogs, controllers or handlers. CreateThread ties a ScriptThread to its coroutine and to a Lua
 * table through registry entries, and ResumeThread carries values in and out around lua_resume. A
 * wait sets a flag on the thread and the script then yields; UpdateThreads later goes through the
 * shared thread list, lets each Update end its wait and resumes the thread when nothing holds it
 * back. Some events, such as a finished controller or an unpause, resume the thread at once
 * instead. A killed thread stays in the list, marked as stopped, until a pass or KillAllThreads
 * destroys it.
 */
#include "script/runtime/ScriptThread.h"

#include <cstdio>
#include <vector>

#include <lua.hpp>

#include "core/time/EngineFrameCounters.h"
#include "core/time/FrameTimer.h"
#include "core/callbacks/Callbacks.h"
#include "core/callbacks/MethodImpl.h"
#include "resource/propertyset/PropertySet.h"
#include "script/runtime/LuaReference.h"
#include "script/runtime/PlaybackController.h"
#include "script/runtime/ScriptManager.h"
#include "script/runtime/ScriptManagerData.h"
#include "script/sleep/ScriptSleepHandler.h"

// Threads join at the end when constructed, so a pass updates them in the order of their creation.
LinkedList<ScriptThread> ScriptThread::sThreads;

namespace {

constexpr const char* kThreadScriptError = "ScriptError";

// Stops the passes of UpdateThreads, orphan polling included. Direct resumes through Wake, Unpause
// or a finished controller do not look at it.
bool gThreadsDisabled = false;
const FrameTimer* gpFrameTimer = nullptr;

// The number is cut to 32 bits; Update tests it for inequality, not for order, so a wrap to 0
// still ends a wait.
uint32_t CurrentFrame() {
    return static_cast<uint32_t>(EngineFrameCounters::GetFrameNumber());
}

// Body of CreateThread, run in protected mode so that a memory error cannot escape.
int luaCreateThreadBody(lua_State* L) {
    ScriptThread** slot = static_cast<ScriptThread**>(lua_touserdata(L, 1));
    lua_State* coroutine = lua_newthread(L);
    lua_createtable(L, 2, 0);
    // The table keeps the coroutine at [1], where DestroyThread finds the key of the second
    // registry entry; the thread pointer goes to [2] for ToThread.
    lua_pushvalue(L, -2);
    lua_rawseti(L, -2, 1);
    lua_rawgeti(L, LUA_REGISTRYINDEX, GetScriptManagerData().mThreadMetatableRef);
    lua_setmetatable(L, -2);
    // Handed to the caller through the slot before the registry writes below, which can raise a
    // memory error: CreateThread then still has the pointer and destroys the thread.
    ScriptThread* thread = new ScriptThread(coroutine);
    *slot = thread;
    lua_pushlightuserdata(L, thread);
    lua_rawseti(L, -2, 2);
    lua_rawsetp(L, LUA_REGISTRYINDEX, thread);  // registry[thread] = table
    lua_pushlightuserdata(L, thread);
    lua_rawset(L, LUA_REGISTRYINDEX);  // registry[coroutine] = thread
    return 0;
}

// The values a paused thread was woken with, kept through Lua references until the thread is
// unpaused and the next pass hands them over. Finished from the start.
class ArgHolder : public ScriptSleepHandler {
public:
    // Takes (and pops) the top `count` values of `L`, in stack order; nil gives an empty
    // reference.
    ArgHolder(lua_State* L, int count) {
        mbFinished = true;
        mReferences.resize(static_cast<size_t>(count));
        // With a count of 3 the indices are -3, -2 and -1, so the deepest value comes first. They
        // hold for the whole loop because the values are popped after it.
        for (int i = 0; i < count; ++i)
            mReferences[static_cast<size_t>(i)] = LuaReference::FromValue(L, -count + i);
        lua_pop(L, count);
    }
    void PushResults(lua_State* L) override {
        if (!lua_checkstack(L, static_cast<int>(mReferences.size())))
            return;  // no room: resumed without them
        for (const LuaReference& reference : mReferences)
            reference.Push(L);
    }

private:
    std::vector<LuaReference> mReferences;  // released with the holder
};

}  // namespace

// ---- ScriptThread ----

ScriptThread::ScriptThread(lua_State* coroutine) : mpLuaThread(coroutine) {
    sThreads.Append(this);
}

// Callbacks registered with a dialog or controller hold this object's address, so they are removed
// before the memory goes.
ScriptThread::~ScriptThread() {
    StopWaitingOnController();
    StopWaitingOnDlg();
    ReleaseSleepHandler();
    Unlink();
}

// May be called again on a thread already taken out, as happens when UpdateThreads unlinks it and
// the destructor does so once more.
void ScriptThread::Unlink() {
    sThreads.Remove(this);  // nothing when it is not in the list
}

// Marks the thread stopped and drops what it waits on, but does not delete it: ResumeThread calls
// this on a thread whose callers still use it.
void ScriptThread::Kill() {
    mFlags |= eThreadStopped;
    if (mFlags & eThreadSleepingForTime)
        mSleepTime = 0.0f;
    if (mFlags & eThreadWaitingForNextFrame)
        mWaitFrame = 0;
    mWaitCallbackCount = 0;
    StopWaitingOnController();
    StopWaitingOnDlg();
    ReleaseSleepHandler();
    // The two Stop calls above leave their wait flags set, so they are cleared here.
    mFlags &= ~kWaitMask;
}

namespace {

using ControllerCallback = MethodOptimizedImpl<ScriptThread, void (*)(PlaybackController*)>;
using DlgEndCallback = MethodOptimizedImpl<ScriptThread, void (*)(int32_t)>;

ScriptThread::DlgWaitAccess sDlgWaitAccess;
ScriptThread::DlgWaitAccess sClassicDialogWaitAccess;

// Gives null for the id -1, which stands for no dialog, and for a kind whose access has not been
// set; StartDialogWait then starts no wait.
Callbacks* FindDlgEndCallbacks(int32_t id, bool classic) {
    const ScriptThread::DlgWaitAccess& access = classic ? sClassicDialogWaitAccess : sDlgWaitAccess;
    if (id == -1 || access.mpGetEndCallbacks == nullptr)
        return nullptr;
    return access.mpGetEndCallbacks(id);
}

}  // namespace

void ScriptThread::SetDlgWaitAccess(const DlgWaitAccess& access) {
    sDlgWaitAccess = access;
}

void ScriptThread::SetDialogWaitAccess(const DlgWaitAccess& access) {
    sClassicDialogWaitAccess = access;
}

Callbacks* ScriptThread::FindWaitedEndCallbacks(int32_t id) const {
    return FindDlgEndCallbacks(id, mbWaitOnClassicDialog);
}

void ScriptThread::WaitOnDlg(int32_t id) { StartDialogWait(id, false); }

void ScriptThread::WaitOnDialog(int32_t id) { StartDialogWait(id, true); }

// An id without end callbacks changes nothing, so an earlier wait goes on. The caller learns of it
// from the flag, as SleepOnDlg does.
void ScriptThread::StartDialogWait(int32_t id, bool classic) {
    Callbacks* callbacks = FindDlgEndCallbacks(id, classic);
    if (callbacks == nullptr)
        return;
    // Must come before mbWaitOnClassicDialog changes: the old callback is looked up by the old id
    // together with the old kind.
    StopWaitingOnDlg();
    callbacks->AddCallback(new DlgEndCallback(this, &ScriptThread::OnDlgFinished));
    mFlags |= eThreadWaitingOnDialog;
    mDlgInstanceID = id;
    mbWaitOnClassicDialog = classic;
}

// Removes the callback but leaves eThreadWaitingOnDialog to the caller. The probe is a temporary
// built from the same object and method, which is how the registered callback is recognised.
void ScriptThread::StopWaitingOnDlg() {
    const int32_t id = mDlgInstanceID;
    mDlgInstanceID = -1;
    if (Callbacks* callbacks = FindWaitedEndCallbacks(id)) {
        const DlgEndCallback probe(this, &ScriptThread::OnDlgFinished);
        callbacks->RemoveCallback(&probe);
    }
}

void ScriptThread::OnDlgFinished(int32_t) {
    // Called from inside the instance's end list, which allows removing this callback. No
    // resume here: the next thread pass resumes the thread.
    StopWaitingOnDlg();
    mFlags &= ~eThreadWaitingOnDialog;
}

void ScriptThread::WaitOnController(Ptr<PlaybackController> controller) {
    if (!controller)
        return;
    // Dropping the earlier wait first also keeps a second wait on the same controller from
    // registering the callback twice.
    StopWaitingOnController();
    controller->mFinishCallbacks.AddCallback(new ControllerCallback(this, &ScriptThread::OnControllerFinished));
    mFlags |= eThreadWaitingOnController;
    mpController = controller;
}

void ScriptThread::StopWaitingOnController() {
    if (!mpController)
        return;
    const ControllerCallback probe(this, &ScriptThread::OnControllerFinished);
    // Done while mpController still refers to the controller, since its callback list is reached
    // through it.
    mpController->mFinishCallbacks.RemoveCallback(&probe);
    mpController = nullptr;
}

void ScriptThread::OnControllerFinished(PlaybackController*) {
    // The controller may be finishing from inside its own finish list: removing this
    // callback there is what the list allows.
    StopWaitingOnController();
    mFlags &= ~eThreadWaitingOnController;
    // Resumes right here, without waiting for a pass, unless the thread is paused, stopped or held
    // by another wait. If it was paused, Unpause does the resume later.
    if (!(mFlags & (eThreadPaused | eThreadStopped | kWaitMask)))
        Resume();
}

// The thread gives up its ownership: the handler goes to the orphan list even when it is
// unfinished and has been told to abandon its work. The member is null before Abandon runs, so
// code reached from there finds no handler on the thread.
void ScriptThread::ReleaseSleepHandler() {
    ScriptSleepHandler* handler = mpSleepHandler;
    mpSleepHandler = nullptr;
    mFlags &= ~eThreadWaitingOnHandler;
    if (handler == nullptr)
        return;
    if (!handler->IsFinished())
        handler->Abandon();
    ScriptSleepHandler::AddOrphan(handler);  // deletes it when finished
}

// Takes ownership of `handler` and releases the one before it. Null just ends the current handler
// wait.
void ScriptThread::SetSleepHandler(ScriptSleepHandler* handler) {
    ReleaseSleepHandler();
    mpSleepHandler = handler;
    if (handler != nullptr)
        mFlags |= eThreadWaitingOnHandler;
}

// Needs a handler to be set. On true its results lie on top of `L` and the handler is gone; on
// false nothing was pushed and it stays for a later pass.
bool ScriptThread::TakeHandlerResults(lua_State* L, int* pOutCount) {
    ScriptSleepHandler* handler = mpSleepHandler;
    if (!handler->IsFinished())
        handler->Poll();
    // Tested after the poll, so a paused thread keeps a finished handler, and with it the results,
    // until it is unpaused.
    if ((mFlags & eThreadPaused) || !handler->IsFinished())
        return false;
    // The count comes from the stack: a top of 2 before and 5 after gives 3 results, and a handler
    // that pushes nothing gives 0.
    const int top = lua_gettop(L);
    handler->PushResults(L);
    *pOutCount = lua_gettop(L) - top;
    mpSleepHandler = nullptr;
    mFlags &= ~eThreadWaitingOnHandler;
    delete handler;
    return true;
}

// The `count` values must be on top of `L`, where they also stay reachable during the collection
// step. The 0 asks for no results, so whatever the script yields or returns is dropped.
void ScriptThread::ResumeAfterWait(lua_State* L, int count) {
    ScriptManager::CollectGarbage(ScriptManager::eGC_Step);
    ScriptManager::ResumeThread(L, this, count, 0, false);
}

void ScriptThread::Update(lua_State* L) {
    // A handler shuts out the other waits: while one is set, sleep time is not counted down and
    // frames are not compared.
    if (mpSleepHandler != nullptr) {
        int count = 0;
        // Results taken for a thread that cannot be resumed are popped, so `L` keeps its height
        // for the next thread in the pass.
        if (TakeHandlerResults(L, &count) && !(mFlags & kNotResumableMask))
            ResumeAfterWait(L, count);
        else if (count > 0)
            lua_pop(L, count);
        return;
    }
    // One of these three waits is looked at in each pass. With frames of 0.02 s a sleep of 0.05 s
    // goes to 0.03, 0.01 and then below zero, so the thread resumes in the third pass.
    if (mFlags & eThreadSleepingForTime) {
        mSleepTime -= ScriptManager::GetFrameTimer().GetFrameTime();
        if (!(mSleepTime > 0.0f)) {
            mSleepTime = 0.0f;
            mFlags &= ~eThreadSleepingForTime;
        }
    } else if (mFlags & eThreadWaitingForNextFrame) {
        if (CurrentFrame() != mWaitFrame) {
            mWaitFrame = 0;
            mFlags &= ~eThreadWaitingForNextFrame;
        }
    } else if (mFlags & eThreadWaitingForCallbacks) {
        if (PropertySet::GetDeliveryPassCount() != mWaitCallbackCount) {
            mWaitCallbackCount = 0;
            mFlags &= ~eThreadWaitingForCallbacks;
        }
    }
    if ((mFlags & eThreadWaitingOnDialog) && FindWaitedEndCallbacks(mDlgInstanceID) == nullptr) {
        // The run went away without its end callbacks (a reset, a silent stop).
        mDlgInstanceID = -1;
        mFlags &= ~eThreadWaitingOnDialog;
    }
    // A thread that merely yielded, with none of these flags set, gets past this test and is
    // resumed in every pass.
    if (mFlags & kNotResumableMask)
        return;
    ResumeAfterWait(L, 0);
}

// Ends an eThreadWaiting wait and uses up the top `count` values of `L` on each path: popped for a
// stopped thread, held for a paused one, otherwise passed to the script.
void ScriptThread::Wake(lua_State* L, int count) {
    mFlags &= ~eThreadWaiting;
    if (IsStopped()) {
        lua_pop(L, count);
        return;
    }
    if (mFlags & eThreadPaused) {
        // Kept until the thread is unpaused; the next pass after that resumes with them.
        if (count > 0)
            SetSleepHandler(new ArgHolder(L, count));
        return;
    }
    ResumeAfterWait(L, count);
}

// Pauses nest: the flag is set by the first, and after two calls the thread needs two Unpause
// calls to go on.
void ScriptThread::Pause() {
    if (mPauseCount == 0)
        mFlags |= eThreadPaused;
    ++mPauseCount;
}

void ScriptThread::Unpause() {
    // The count before the decrement decides: going from 2 to 1 leaves the thread paused, going
    // from 1 to 0 lets it go on.
    const int32_t previous = mPauseCount--;
    if (previous != 1)
        return;
    mFlags &= ~eThreadPaused;
    // A wait may have ended during the pause without a resume, so the thread is resumed here when
    // no wait is left.
    if (!(mFlags & (kWaitMask | eThreadStopped)))
        ResumeAfterWait(ScriptManager::GetState(), 0);
}

// Like Wake, but with no values to hand over. For a paused thread the cleared flag is enough, as
// Unpause can then resume it.
void ScriptThread::ClearWaiting() {
    mFlags &= ~eThreadWaiting;
    if (!(mFlags & (eThreadPaused | eThreadStopped)))
        ResumeAfterWait(ScriptManager::GetState(), 0);
}

// Sets the wait but does not stop the script: the coroutine must still yield. The same holds for
// the two waits below.
void ScriptThread::SleepForTime(float seconds) {
    mSleepTime = seconds;
    mFlags |= eThreadSleepingForTime;
}

void ScriptThread::SleepUntilNextFrame() {
    // The current frame is stored, not the one to wake in: a sleep begun in frame 120 lasts
    // through any pass in 120 and ends at the first pass with another number.
    mWaitFrame = CurrentFrame();
    mFlags |= eThreadWaitingForNextFrame;
}

void ScriptThread::SleepUntilCallbacks() {
    mWaitCallbackCount = PropertySet::GetDeliveryPassCount();
    mFlags |= eThreadWaitingForCallbacks;
}

void ScriptThread::SetSleepAllowed(bool allowed) {
    if (allowed)
        mFlags &= ~eThreadSleepNotAllowed;
    else
        mFlags |= eThreadSleepNotAllowed;
}

// Reports the yield but does not prevent it.
void ScriptThread::CheckSleepAllowed(lua_State*) {
    if (mFlags & eThreadSleepNotAllowed)
        ScriptManager::Report(kThreadScriptError, "A thread that may not sleep yields\n");
}

// The first matching flag names the wait, and a pause is added to it, as in "waiting on dialog,
// paused (2)". With neither, the coroutine's own status is used. A long controller name is cut to
// fit the buffer.
String ScriptThread::GetStatusString() const {
    if (IsStopped())
        return String("stopped");
    char text[96] = "";
    if (mFlags & eThreadWaitingOnController)
        std::snprintf(text, sizeof(text), "waiting on controller \"%s\"",
                      mpController ? mpController->GetName().AsCString() : "");
    else if (mFlags & eThreadWaitingOnDialog)
        std::snprintf(text, sizeof(text), "waiting on dialog");
    else if (mFlags & eThreadSleepingForTime)
        std::snprintf(text, sizeof(text), "sleeping for %f seconds", static_cast<double>(mSleepTime));
    else if (mFlags & eThreadWaitingOnHandler)
        std::snprintf(text, sizeof(text), "waiting on handler");
    else if (mFlags & eThreadWaiting)
        std::snprintf(text, sizeof(text), "waiting");
    else if (mFlags & eThreadWaitingForNextFrame)
        std::snprintf(text, sizeof(text), "waiting for next frame");
    else if (mFlags & eThreadWaitingForCallbacks)
        std::snprintf(text, sizeof(text), "waiting for callbacks");
    String status(text);
    if (mFlags & eThreadPaused) {
        char paused[48];
        std::snprintf(paused, sizeof(paused), "%spaused (%d)", status.empty() ? "" : ", ", mPauseCount);
        status += paused;
    }
    if (status.empty()) {
        const int coroutineStatus = mpLuaThread != nullptr ? lua_status(mpLuaThread) : LUA_ERRRUN;
        status = String(coroutineStatus == LUA_OK ? "running" : coroutineStatus == LUA_YIELD ? "yielded" : "error");
    }
    return status;
}

// lua_status also gives LUA_OK for a coroutine that has not started or is running now, so this
// tells an ended script only once it has been started and control is back outside it.
bool ScriptThread::HasFinished() const {
    return mpLuaThread != nullptr && lua_status(mpLuaThread) == LUA_OK;
}

bool ScriptThread::HasError() const {
    return mpLuaThread != nullptr && lua_status(mpLuaThread) > LUA_YIELD;
}

void ScriptThread::Resume() {
    ResumeAfterWait(ScriptManager::GetState(), 0);
}

// ---- ScriptManager's thread operations ----

int ScriptManager::InitThreads(lua_State* L, const void** ppMetatable) {
    lua_newtable(L);
    *ppMetatable = lua_topointer(L, -1);
    // luaL_ref pops the table, so its address is taken before. The reference keeps the table
    // alive, so no other table can get that address while IsThreadTable compares against it.
    return luaL_ref(L, LUA_REGISTRYINDEX);
}

void ScriptManager::ShutdownThreads(lua_State* L) {
    ScriptManagerData& data = GetScriptManagerData();
    luaL_unref(L, LUA_REGISTRYINDEX, data.mThreadMetatableRef);
    // luaL_unref ignores negative references, so a second shutdown does no harm.
    data.mThreadMetatableRef = -1;
    data.mpThreadMetatable = nullptr;
}

ScriptThread* ScriptManager::CreateThread(lua_State* L) {
    ScriptThread* thread = nullptr;
    lua_pushcfunction(L, luaCreateThreadBody);
    lua_pushlightuserdata(L, &thread);
    // On failure the error message is popped and a thread already constructed is destroyed,
    // leaving `L` at its former height.
    if (lua_pcall(L, 1, 0, 0) != LUA_OK) {
        lua_pop(L, 1);
        if (thread != nullptr)
            DestroyThread(thread, L);
        return nullptr;
    }
    return thread;
}

// The function lies at `index` with its arguments above it: at index 3 with a top of 5 there are 2
// arguments. The function and arguments leave `L` on failure too. The returned thread may have
// ended already, since it runs at once until its first yield.
ScriptThread* ScriptManager::StartThread(lua_State* L, int index, int results) {
    index = lua_absindex(L, index);
    const int count = lua_gettop(L) - index;
    ScriptThread* thread = CreateThread(L);
    if (thread == nullptr) {
        lua_settop(L, index - 1);
        return nullptr;
    }
    ResumeThread(L, thread, count, results, true);
    return thread;
}

void ScriptManager::ResumeThread(lua_State* L, ScriptThread* thread, int count, int results, bool moveFunction) {
    lua_State* coroutine = thread->GetLuaThread();
    // A first start moves the function too, from below its arguments; a later resume moves the
    // values that the script's yield returns.
    const int moved = count + (moveFunction ? 1 : 0);
    if (!lua_checkstack(coroutine, moved)) {
        lua_pop(L, moved);
        Report("ScriptError", "No room to resume a script thread\n");
        thread->Kill();
        return;
    }
    lua_xmove(L, coroutine, moved);
    ScriptManagerData& data = GetScriptManagerData();
    // Resumes nest when a script starts or wakes another thread, so the outer state is kept and
    // put back afterwards.
    lua_State* previous = data.mpCurrentState;
    data.mpCurrentState = coroutine;
    const int status = lua_resume(coroutine, L, count);
    if (status == LUA_OK || status == LUA_YIELD) {
        // A negative `results` moves everything the script left. Otherwise the count is made
        // exact: asking for 2 when the script gives 1 adds a nil, and extra values are cut. After
        // an error nothing reaches `L`, whatever was asked for.
        const int wanted = results < 0 ? lua_gettop(coroutine) : results;
        if (lua_checkstack(L, wanted)) {
            lua_settop(coroutine, wanted);
            lua_xmove(coroutine, L, wanted);
        } else {
            Report("ScriptError", "No room for the results of a script thread\n");
        }
    }
    data.mpCurrentState = previous;
    // A normal end and an error both stop the thread; only a yield leaves it alive.
    if (status != LUA_YIELD)
        thread->Kill();
}

// Removes both registry entries, which lets Lua collect the coroutine once nothing else refers to
// it. With a null `L` the Lua side is left alone and just the object is deleted.
void ScriptManager::DestroyThread(ScriptThread* thread, lua_State* L) {
    if (L != nullptr) {
        lua_rawgetp(L, LUA_REGISTRYINDEX, thread);
        // Nil when creation failed before the table was registered.
        if (!lua_isnil(L, -1)) {
            lua_pushnil(L);
            lua_rawsetp(L, LUA_REGISTRYINDEX, thread);
            lua_rawgeti(L, -1, 1);
            if (!lua_isnil(L, -1)) {
                lua_pushnil(L);
                lua_rawset(L, LUA_REGISTRYINDEX);
            } else {
                lua_pop(L, 1);
            }
            // A script may still hold the table; with [2] emptied, ToThread gives null for it
            // instead of a deleted thread.
            lua_pushnil(L);
            lua_rawseti(L, -2, 2);
        }
        lua_pop(L, 1);
    }
    delete thread;
}

void ScriptManager::UpdateThreads(lua_State* L) {
    if (gThreadsDisabled || L == nullptr)
        return;
    // The successor is read before each update: a thread that the last one starts is first
    // reached at the next pass, whether its starter ends now or not.
    for (ScriptThread* thread = ScriptThread::GetFirst(); thread != nullptr;) {
        ScriptThread* next = thread->GetNext();
        thread->Update(L);
        // Tested after Update has returned, so a thread that ended during this very update is
        // destroyed in the same pass.
        if (thread->IsStopped()) {
            thread->Unlink();
            DestroyThread(thread, L);
        }
        thread = next;
    }
    // Comes last, so handlers given up during this pass are polled in it as well.
    ScriptSleepHandler::PollOrphans();
}

void ScriptManager::KillAllThreads(lua_State* L) {
    // Takes the head anew each time, so the loop ends when the list is empty, and Unlink is what
    // moves it on.
    while (ScriptThread* thread = ScriptThread::GetFirst()) {
        thread->Kill();
        thread->Unlink();
        DestroyThread(thread, L);
    }
}

void ScriptManager::SleepOnController(lua_State* L, Ptr<PlaybackController> controller) {
    if (!controller)
        return;
    if (ScriptThread* thread = GetCurrentThread(L))
        thread->WaitOnController(std::move(controller));
}

bool ScriptManager::SleepOnDlg(lua_State* L, int32_t instanceID) {
    ScriptThread* thread = GetCurrentThread(L);
    if (thread == nullptr)
        return false;
    thread->WaitOnDlg(instanceID);
    // WaitOnDlg returns silently when the id has no end callbacks, so the flag is read back to
    // tell the caller whether there is a wait to yield for.
    return thread->HasFlag(ScriptThread::eThreadWaitingOnDialog);
}

bool ScriptManager::SleepOnDialog(lua_State* L, int32_t instanceID) {
    ScriptThread* thread = GetCurrentThread(L);
    if (thread == nullptr)
        return false;
    thread->WaitOnDialog(instanceID);
    return thread->HasFlag(ScriptThread::eThreadWaitingOnDialog);
}

// The calling C function must return this value directly, as lua_yield requires. Outside a script
// thread it gives 0 results and the script goes on, since a yield from the main state would raise
// an error.
int ScriptManager::YieldForWait(lua_State* L, const char* function) {
    if (GetCurrentThread(L) == nullptr) {
        Report(kThreadScriptError, "%s outside a script thread does not wait\n", function);
        return 0;
    }
    return lua_yield(L, 0);
}

// Takes ownership in every case: without a live thread to wait on it, the handler goes to the
// orphan list.
void ScriptManager::SleepOnHandler(lua_State* L, ScriptSleepHandler* handler) {
    if (handler == nullptr)
        return;
    ScriptThread* thread = GetCurrentThread(L);
    if (thread == nullptr || thread->IsStopped()) {
        ScriptSleepHandler::AddOrphan(handler);
        return;
    }
    thread->SetSleepHandler(handler);
}

void ScriptManager::SetThreadsDisabled(bool disabled) {
    gThreadsDisabled = disabled;
}

// The timer is not copied or owned, so it must outlive its use here; null brings back the default
// timer.
void ScriptManager::SetFrameTimer(const FrameTimer* timer) {
    gpFrameTimer = timer;
}

const FrameTimer& ScriptManager::GetFrameTimer() {
    return gpFrameTimer != nullptr ? *gpFrameTimer : FrameTimer::Get();
}

int32_t ScriptManager::GetNumLiveThreads() {
    int32_t count = 0;
    for (ScriptThread* thread = ScriptThread::GetFirst(); thread != nullptr; thread = thread->GetNext())
        count += thread->IsStopped() ? 0 : 1;
    return count;
}

// A snapshot of plain pointers, paused threads included. It lets UnpauseAllThreads resume scripts
// that add threads to the list while it loops, but a pointer is good only until its thread is
// destroyed.
DCArray<ScriptThread*> ScriptManager::GetLiveThreads() {
    DCArray<ScriptThread*> threads;
    for (ScriptThread* thread = ScriptThread::GetFirst(); thread != nullptr; thread = thread->GetNext()) {
        if (!thread->IsStopped())
            threads.AddElement(thread);
    }
    return threads;
}

void ScriptManager::PauseAllThreads() {
    for (ScriptThread* thread : GetLiveThreads())
        thread->Pause();
}

void ScriptManager::UnpauseAllThreads() {
    for (ScriptThread* thread : GetLiveThreads())
        thread->Unpause();
}

// Looks up the coroutine itself as a registry key. The main state and coroutines not made by
// CreateThread have no such entry and give null.
ScriptThread* ScriptManager::GetCurrentThread(lua_State* L) {
    if (L == nullptr)
        return nullptr;
    lua_pushthread(L);
    lua_rawget(L, LUA_REGISTRYINDEX);
    ScriptThread* thread = lua_islightuserdata(L, -1) ? static_cast<ScriptThread*>(lua_touserdata(L, -1)) : nullptr;
    lua_pop(L, 1);
    return thread;
}

bool ScriptManager::IsThreadTable(lua_State* L, int index) {
    // lua_getmetatable pushes nothing when there is no metatable, so this early return needs no
    // pop.
    if (!lua_istable(L, index) || !lua_getmetatable(L, index))
        return false;
    const bool same = lua_topointer(L, -1) == GetScriptManagerData().mpThreadMetatable;
    lua_pop(L, 1);
    return same;
}

ScriptThread* ScriptManager::ToThread(lua_State* L, int index) {
    if (!IsThreadTable(L, index))
        return nullptr;
    lua_rawgeti(L, index, 2);
    ScriptThread* thread = lua_islightuserdata(L, -1) ? static_cast<ScriptThread*>(lua_touserdata(L, -1)) : nullptr;
    lua_pop(L, 1);
    return thread;
}

// Pushes the table made by CreateThread, or nil when the thread has no registry entry, so one
// value is added either way.
void ScriptManager::PushThread(ScriptThread* thread, lua_State* L) {
    lua_rawgetp(L, LUA_REGISTRYINDEX, thread);
}

int ScriptManager::GetThreadMetatableReference() {
    return GetScriptManagerData().mThreadMetatableRef;
}

const void* ScriptManager::GetThreadMetatableIdentity() {
    return GetScriptManagerData().mpThreadMetatable;
}
