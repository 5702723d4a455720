#pragma once
// A wait of a script thread that something other than the thread machinery finishes: the
// engine polls the handler once per frame until it says it is finished, then the thread
// resumes with the values the handler pushes.
//
//     ScriptSleepHandler* handler = new MyHandler(...);
//     ScriptManager::SleepOnHandler(L, handler);   // the thread owns it from here
//     return lua_yield(L, 0);
//
// A handler whose thread is killed before it finished is abandoned and kept on the orphaned
// handlers, which are polled every frame and deleted only once finished: work running
// elsewhere (a worker thread) never meets a deleted handler. Main thread only.
#include <cstdint>

struct lua_State;

class ScriptSleepHandler {
public:
    ScriptSleepHandler() = default;
    virtual ~ScriptSleepHandler() = default;
    ScriptSleepHandler(const ScriptSleepHandler&) = delete;
    ScriptSleepHandler& operator=(const ScriptSleepHandler&) = delete;

    // Checks whether the wait is over and sets mbFinished if so. Once per frame while unfinished.
    virtual void Poll() {}
    // The waiting thread was killed first; a handler that can stop its work early finishes here.
    virtual void Abandon() {}
    // Pushes onto `L` the values the thread resumes with; the base pushes nothing.
    virtual void PushResults(lua_State* L) { (void)L; }

    bool IsFinished() const { return mbFinished; }

    // The orphaned handlers: takes `handler` (deleted at once when finished, else kept until
    // a poll finds it finished).
    static void AddOrphan(ScriptSleepHandler* handler);
    // Polls every orphan in order and deletes those that are finished.
    static void PollOrphans();
    static int32_t GetOrphanCount();

    bool mbFinished = false;
};
