#include "sound/SoundChorePlayback.h"

#include "animation/chores/ChoreAgentInst.h"
#include "animation/chores/ChoreResource.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/handles/MetaLoadRequest.h"
#include "resource/types/SoundData.h"
#include "script/runtime/PlaybackController.h"
#include "sound/SoundTypes.h"
#include "sound/system/SoundSystem.h"

namespace {

// "Not handled": the chore goes on without the resource.
constexpr int kChoreSoundNotHandled = 2;

// Starts the play of a chore element whose object is `source`'s resource.
int ChoreSoundStart(void* pUserData, const SoundSource& source) {
    auto* context = static_cast<ChoreResourceContext*>(pUserData);
    if (context == nullptr || context->mpResource == nullptr || context->mpController == nullptr)
        return kChoreSoundNotHandled;
    if (!SoundSystem::IsInitialized() || SoundSystem::IsDisabled())
        return eMetaOp_Succeed;  // sound is off: the chore plays on, silent
    Agent* agent = context->mpAgentInst != nullptr ? context->mpAgentInst->GetAgent() : nullptr;
    SoundPlayRequest request;
    BuildChoreSoundRequest(&request, *context->mpResource, agent, Ptr<PlaybackController>(context->mpController), source);
    SoundSystem::PlayChoreRequest(request);
    return eMetaOp_Succeed;
}

int ChoreSoundPlaySoundData(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    auto* sound = static_cast<SoundData*>(pObj);
    if (sound == nullptr)
        return kChoreSoundNotHandled;
    // The record that holds this very object, else the resource of its name.
    HandleObjectCache* cache = HandleObjectCache::Get();
    Handle<SoundData> handle(cache != nullptr ? cache->FindHandleByObject(sound) : HandleBase());
    if (handle.GetHandleObjectInfo() == nullptr)
        handle.SetObject(sound->GetName());
    return ChoreSoundStart(pUserData, SoundSource(handle, SoundSource::eKind_SoundData));
}

int ChoreSoundPlayEvent(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    auto* event = static_cast<SoundEventData*>(pObj);
    if (event == nullptr)
        return kChoreSoundNotHandled;
    const Handle<SoundEventData> handle = SoundEventData::GetOrCreate(event->mEventGuid);
    return ChoreSoundStart(pUserData, SoundSource(handle, SoundSource::eKind_EventData));
}

// 25: every name is an event; nothing is read.
int ChoreSoundLoadEvent(void*, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    auto& request = *static_cast<MetaLoadRequest*>(pUserData);
    request.mpLocation = nullptr;
    request.mbExists = true;
    if (request.mKind != MetaLoadRequest::eLoadRequest_Load)
        return eMetaOp_Succeed;
    auto* event = new (std::nothrow) SoundEventData(request.mName);
    if (event == nullptr)
        return eMetaOp_OutOfMemory;
    request.mpObject = event;
    return eMetaOp_Succeed;
}

// 11: the length, asked afresh.
int ChoreSoundEventLength(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    auto* event = static_cast<SoundEventData*>(pObj);
    if (event == nullptr || pUserData == nullptr)
        return eMetaOp_Fail;
    *static_cast<float*>(pUserData) = event->GetLength(true);
    return eMetaOp_Succeed;
}

int ChoreSoundSucceed(void*, MetaClassDescription*, MetaMemberRecord*, void*) { return eMetaOp_Succeed; }

int ChoreSoundAnswerZero(void*, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    if (pUserData != nullptr)
        *static_cast<int32_t*>(pUserData) = 0;
    return eMetaOp_Succeed;
}

}  // namespace

void SoundEventData::AddOperations(MetaClassDescription* desc) {
    static MetaOperationEntry sOps[5];
    MetaAddOperation(desc, sOps[0], eMetaOperation_LoadResource, &ChoreSoundLoadEvent);
    MetaAddOperation(desc, sOps[1], eMetaOperation_GetLength, &ChoreSoundEventLength);
    MetaAddOperation(desc, sOps[2], eMetaOperation_SetupChoreResource, &ChoreSoundSucceed);
    MetaAddOperation(desc, sOps[3], eMetaOperation_AddToChoreInst, &ChoreSoundPlayEvent);
    MetaAddOperation(desc, sOps[4], 30, &ChoreSoundAnswerZero);
}

Handle<SoundEventData> SoundEventData::GetOrCreate(const Symbol& key) {
    HandleObjectCache* cache = HandleObjectCache::Get();
    if (cache == nullptr)
        return Handle<SoundEventData>();
    const ResourceAddress address(key);
    HandleBase found = cache->FindHandle(address);
    if (found.GetHandleObjectInfo() != nullptr)
        return Handle<SoundEventData>(found);
    HandleBase made = cache->SetCachedObject(address, new SoundEventData(key), GetTypeDescription<SoundEventData>());
    if (HandleObjectInfo* info = made.GetHandleObjectInfo())
        info->SetNonPurgable(true);
    return Handle<SoundEventData>(made);
}

bool SoundEventData::IsReservedParameterName(const Symbol& name) {
    static const Symbol kReserved[] = {Symbol("time"),           Symbol("contribution"),
                                       Symbol("voice time"),     Symbol("voice contribution"),
                                       Symbol("LangRes Volume"), Symbol("Stop Trigger"),
                                       Symbol("LangRes Trigger")};
    for (const Symbol& reserved : kReserved)
        if (name == reserved)
            return true;
    return false;
}

float SoundEventData::GetLength(bool force) {
    if (mCachedLength > 0.0f && !force)
        return mCachedLength;
    mCachedLength = SoundSystem::GetSoundEventLength(mEventGuid);
    return mCachedLength;
}

void SoundChorePlayback_Install() {
    static MetaOperationEntry sPlaySound;
    MetaClassDescription* type = GetTypeDescription<SoundData>();
    if (type->FindOperation(eMetaOperation_AddToChoreInst) == nullptr)
        MetaAddOperation(type, sPlaySound, eMetaOperation_AddToChoreInst, &ChoreSoundPlaySoundData);
    GetTypeDescription<SoundEventData>();
}
