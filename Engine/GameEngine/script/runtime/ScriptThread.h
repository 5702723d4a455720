#pragma once
// A script thread: a Lua coroutine of the main state that the engine owns and resumes. A
// script that waits (a frame, a time, a controller) marks its thread with the reason and
// yields; the per-frame pass resumes every thread whose reasons are gone. Scripts hold a
// thread as a table {coroutine, light userdata of the thread} with the thread metatable; the
// registry anchors both directions (thread -> table, coroutine -> thread).
//
// Main thread only. Threads are plain allocations listed in creation order; a stopped thread
// stays listed until the next pass (or KillAll) destroys it.
#include <cstdint>

#include "containers/LinkedList.h"

#include "core/base/Ptr.h"
#include "core/text/String.h"
#include "core/base/WeakPtr.h"

struct lua_State;
class Callbacks;
class PlaybackController;
class ScriptSleepHandler;

class ScriptThread : public WeakPointerID {
public:
    enum Flag : uint32_t {
        eThreadPaused = 0x2,
        eThreadStopped = 0x4,
        eThreadWaiting = 0x10,
        eThreadSleepingForTime = 0x20,
        eThreadWaitingOnController = 0x40,
        eThreadWaitingOnDialog = 0x80,
        eThreadWaitingOnHandler = 0x100,
        eThreadWaitingForNextFrame = 0x200,
        eThreadWaitingForCallbacks = 0x400,
        eThreadSleepNotAllowed = 0x1000,
    };
    static constexpr uint32_t kWaitMask = 0x7F0;
    static constexpr uint32_t kNotResumableMask = 0x7F6;

    // Stores the coroutine and appends itself to the thread list.
    explicit ScriptThread(lua_State* coroutine);
    virtual ~ScriptThread();
    ScriptThread(const ScriptThread&) = delete;
    ScriptThread& operator=(const ScriptThread&) = delete;

    // Stops the thread and ends its waits; the coroutine is left alone and the next pass
    // destroys the thread.
    void Kill();
    // The per-frame step: ends the waits that are over and resumes the thread when none is left.
    void Update(lua_State* L);
    // Ends eThreadWaiting and resumes with the top `count` values of `L` (popped).
    void Wake(lua_State* L, int count);
    void Pause();
    void Unpause();
    void SetWaiting() { mFlags |= eThreadWaiting; }
    void ClearWaiting();
    void SleepForTime(float seconds);
    void SleepUntilNextFrame();
    // Waits until the next property-callback delivery pass after this call.
    void SleepUntilCallbacks();
    // Waits until `controller`'s finish callbacks run (its end, a finished fade-out, a kill);
    // nothing for null.
    void WaitOnController(Ptr<PlaybackController> controller);
    // The controller's finish callback: ends the wait and, unless paused, resumes.
    void OnControllerFinished(PlaybackController* controller);
    // How threads reach running graph dialogs: script sits below the dialog runtime, so the
    // dialog manager installs this when it is made (and clears it when it ends). Without it,
    // WaitOnDlg does nothing.
    struct DlgWaitAccess {
        // The end callbacks of the running dialog instance `id`, or null when none runs.
        Callbacks* (*mpGetEndCallbacks)(int32_t id) = nullptr;
    };
    static void SetDlgWaitAccess(const DlgWaitAccess& access);
    // Waits until graph dialog instance `id` ends; nothing for -1 or an instance that is not
    // running. The thread resumes at the next thread pass after the end callbacks, never
    // inside them (the dialog manager may be walking its instances then); a run that goes
    // away without its end callbacks (a reset) ends the wait at the next pass as well.
    void WaitOnDlg(int32_t id);
    // The same for the classic dialog instance `id`, reached through the access the classic
    // dialog manager installs.
    static void SetDialogWaitAccess(const DlgWaitAccess& access);
    void WaitOnDialog(int32_t id);
    // The instance's end callback: leaves its list and ends the wait.
    void OnDlgFinished(int32_t id);
    int32_t GetDlgInstanceID() const { return mDlgInstanceID; }
    // Takes `handler` (owned from now on) and waits until it is finished; the thread then
    // resumes with the values the handler pushes. A handler waited on already is replaced
    // as a killed thread's handler would be (kept until finished).
    void SetSleepHandler(ScriptSleepHandler* handler);
    ScriptSleepHandler* GetSleepHandler() const { return mpSleepHandler; }
    void SetSleepAllowed(bool allowed);
    // Reports on "ScriptError" when the thread may not sleep; the yield goes ahead.
    void CheckSleepAllowed(lua_State* L);

    bool IsStopped() const { return (mFlags & eThreadStopped) != 0; }
    bool HasFlag(uint32_t flags) const { return (mFlags & flags) != 0; }
    uint32_t GetFlags() const { return mFlags; }
    int32_t GetPauseCount() const { return mPauseCount; }
    float GetSleepTime() const { return mSleepTime; }
    lua_State* GetLuaThread() const { return mpLuaThread; }
    // The status text ("running", "yielded", "waiting for next frame", ...).
    String GetStatusString() const;
    bool HasFinished() const;
    bool HasError() const;

    // One collector step, then a resume from the main state with no values.
    void Resume();

    // The thread list.
    static ScriptThread* GetFirst() { return sThreads.GetFirst(); }
    ScriptThread* GetNext() const { return mpNext; }
    static int32_t GetCount() { return sThreads.GetCount(); }
    // Removes the thread from the list (the pass and KillAll do this before destroying it).
    void Unlink();

private:
    void ResumeAfterWait(lua_State* L, int count);
    // Leaves the waited-on controller's finish callbacks and lets go of it.
    void StopWaitingOnController();
    // Leaves the waited-on dialog instance's end callbacks (when it still runs).
    void StopWaitingOnDlg();
    // The end callbacks of the dialog instance waited on, null when it no longer runs.
    Callbacks* FindWaitedEndCallbacks(int32_t id) const;
    void StartDialogWait(int32_t id, bool classic);
    // Polls the handler; when it is finished and the thread not paused, answers true with its
    // results pushed on `L` (their count in pOutCount) and the handler deleted.
    bool TakeHandlerResults(lua_State* L, int* pOutCount);
    // Gives the handler up: deleted when finished, else abandoned to the orphaned handlers.
    void ReleaseSleepHandler();

    friend class LinkedList<ScriptThread>;  // the list of every thread links through these
    ScriptThread* mpPrev = nullptr;
    ScriptThread* mpNext = nullptr;
    lua_State* mpLuaThread = nullptr;
    uint32_t mFlags = 0;
    int32_t mPauseCount = 0;
    float mSleepTime = 0.0f;
    uint32_t mWaitFrame = 0;
    uint32_t mWaitCallbackCount = 0;  // the delivery pass count SleepUntilCallbacks saw
    Ptr<PlaybackController> mpController;
    int32_t mDlgInstanceID = -1;
    bool mbWaitOnClassicDialog = false;  // mDlgInstanceID names a classic dialog instance
    ScriptSleepHandler* mpSleepHandler = nullptr;

    static LinkedList<ScriptThread> sThreads;
};
