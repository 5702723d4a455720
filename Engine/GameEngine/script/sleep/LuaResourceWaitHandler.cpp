/*
 * Collects non-empty resource handles and ends the wait at the first poll that finds none of them
 * loading; with no handles, that is the first poll.
 */
#include "script/sleep/LuaResourceWaitHandler.h"

#include "resource/handles/HandleObjectInfo.h"

void LuaResourceWaitHandler::AddResource(const HandleBase& handle) {
    if (handle.GetHandleObjectInfo() != nullptr)
        mResources.AddElement(handle);
}

void LuaResourceWaitHandler::Poll() {
    for (int32_t i = 0; i < mResources.GetSize(); ++i) {
        const HandleObjectInfo* info = mResources[i].GetHandleObjectInfo();
        if (info != nullptr && info->HasAsyncLoad())
            return;
    }
    mbFinished = true;
}
