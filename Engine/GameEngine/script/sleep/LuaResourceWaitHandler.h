#pragma once
// The wait of a script thread for resources to finish loading (LoadAsyncAndWait,
// WaitForResource and the archive caching wait): finished once none of the awaited resources
// has an asynchronous load pending. A thread killed meanwhile gives the handler up and it
// finishes at once: nothing waits on the loads any more.
#include "containers/DCArray.h"
#include "resource/handles/Handle.h"
#include "script/sleep/ScriptSleepHandler.h"

class LuaResourceWaitHandler : public ScriptSleepHandler {
public:
    LuaResourceWaitHandler() = default;

    // Adds a resource to wait for; an empty handle is ignored.
    void AddResource(const HandleBase& handle);
    int32_t GetResourceCount() const { return mResources.GetSize(); }

    void Poll() override;
    void Abandon() override { mbFinished = true; }

private:
    DCArray<HandleBase> mResources;
};
