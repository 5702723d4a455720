#include "sound/SoundChorePlayback.h"

#include "animation/chores/ChoreAgentInst.h"
#include "animation/chores/ChoreResource.h"
#include "core/text/KeySymbols.h"
#include "core/text/TextConstants.h"
#include "resource/propertyset/PropertySet.h"
#include "scene/world/Agent.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/handles/MetaLoadRequest.h"
#include "resource/types/SoundData.h"
#include "script/runtime/PlaybackController.h"
#include "sound/SoundTypes.h"
#include "resource/handles/ResourceOperations.h"
#include "sound/system/SoundSystem.h"
#include "voice/LanguageRes.h"

namespace {

// "Not handled": the chore goes on without the resource.
constexpr int kChoreSoundNotHandled = 2;

Agent* ChoreSoundAgent(const ChoreResourceContext& context) {
    return context.mpAgentInst != nullptr ? context.mpAgentInst->GetAgent() : nullptr;
}

// A dialog line's element plays the line's voice through the event: the line's number (its
// alias's when it has one) and voice name go with the request, and the voice is loaded.
void ChoreSoundTakeLine(ChoreResource& element, SoundPlayRequest* pRequest) {
    if (element.GetObjectType() != GetTypeDescription<LanguageRes>())
        return;
    auto* line = static_cast<LanguageRes*>(element.mhObject.GetHandleObjectPointer());
    if (line == nullptr)
        return;
    pRequest->mLineId = static_cast<int32_t>(line->mIDAlias != 0 ? line->mIDAlias : line->mID);
    Handle<SoundData> voice = line->GetVoiceData(false);
    pRequest->mDialogWave = voice.GetObjectName();
    if (voice.GetHandleObjectInfo() != nullptr && voice.IsLoadable())
        voice.GetObject();
}

// The request of a chore element whose object is `source`'s resource; false, with the
// operation's answer in *pResult, when there is nothing to play.
bool ChoreSoundPrepare(ChoreResourceContext* context, const SoundSource& source, SoundPlayRequest* pRequest,
                       int* pResult) {
    *pResult = kChoreSoundNotHandled;
    if (context == nullptr || context->mpResource == nullptr || context->mpController == nullptr)
        return false;
    *pResult = eMetaOp_Succeed;
    if (!SoundSystem::IsInitialized() || SoundSystem::IsDisabled())
        return false;  // sound is off: the chore plays on, silent
    BuildChoreSoundRequest(pRequest, *context->mpResource, ChoreSoundAgent(*context),
                           Ptr<PlaybackController>(context->mpController), source);
    return true;
}

// Starts the play of a chore element whose object is `source`'s resource.
int ChoreSoundStart(void* pUserData, const SoundSource& source, bool stopAtWindowEnd = false) {
    auto* context = static_cast<ChoreResourceContext*>(pUserData);
    SoundPlayRequest request;
    int result = eMetaOp_Succeed;
    if (!ChoreSoundPrepare(context, source, &request, &result))
        return result;
    request.mbStopAtWindowEnd = stopAtWindowEnd;
    if (source.mKind == SoundSource::eKind_EventData)
        ChoreSoundTakeLine(*context->mpResource, &request);
    SoundSystem::PlayChoreRequest(request);
    return eMetaOp_Succeed;
}

// A sound file of a chore: a line's voice is routed as "/Voice" when the sound system has a
// voice bus, else by its agent's name (other elements by none); a controller above priority 10
// makes it a kind 1 sound; and its data is kept for the batch before the current one, so it
// survives the scene change that advances the batch.
int ChoreSoundPlaySoundData(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    auto* sound = static_cast<SoundData*>(pObj);
    auto* context = static_cast<ChoreResourceContext*>(pUserData);
    if (sound == nullptr)
        return kChoreSoundNotHandled;
    if (context != nullptr && context->mpController != nullptr)
        sound->SetKind(context->mpController->GetPriority() > 10 ? 1 : 0);
    // The record that holds this very object, else the resource of its name.
    HandleObjectCache* cache = HandleObjectCache::Get();
    Handle<SoundData> handle(cache != nullptr ? cache->FindHandleByObject(sound) : HandleBase());
    if (handle.GetHandleObjectInfo() == nullptr)
        handle.SetObject(sound->GetName());
    SoundPlayRequest request;
    int result = eMetaOp_Succeed;
    if (!ChoreSoundPrepare(context, SoundSource(handle, SoundSource::eKind_SoundData), &request, &result))
        return result;
    const bool language = ChoreResource::IsLanguageType(context->mpResource->GetObjectType());
    Agent* agent = ChoreSoundAgent(*context);
    static const Symbol kVoiceBus("/Voice");
    if (language)
        request.mBus = SoundSystem::IsVoiceBusEnabled() ? kVoiceBus : agent != nullptr ? Symbol(agent->GetName()) : Symbol();
    request.mLanguage = language ? 1 : 0;
    sound->RequestLoad(-1, cache != nullptr ? cache->GetCacheTime() : 0.0f);
    SoundSystem::PlayChoreRequest(request);
    return eMetaOp_Succeed;
}

int ChoreSoundPlayEvent(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    auto* event = static_cast<SoundEventData*>(pObj);
    if (event == nullptr)
        return kChoreSoundNotHandled;
    const Handle<SoundEventData> handle = SoundEventData::GetOrCreate(event->mEventGuid);
    return ChoreSoundStart(pUserData, SoundSource(handle, SoundSource::eKind_EventData));
}

// 25: every name is an event (or snapshot); nothing is read.
template <class T>
int ChoreSoundLoadNamed(void*, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    auto& request = *static_cast<MetaLoadRequest*>(pUserData);
    request.mpLocation = nullptr;
    request.mbExists = true;
    if (request.mKind != MetaLoadRequest::eLoadRequest_Load)
        return eMetaOp_Succeed;
    auto* object = new (std::nothrow) T(request.mName);
    if (object == nullptr)
        return eMetaOp_OutOfMemory;
    request.mpObject = object;
    return eMetaOp_Succeed;
}

// 72: the general registration; on success the object keeps the record that holds it.
template <class T>
int ChoreSoundRegisterEmbedded(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData) {
    const int result = MetaOperation_AddEmbeddedResourceHandles(pObj, pClassDesc, pMember, pUserData);
    if (result == eMetaOp_Succeed && pObj != nullptr)
        static_cast<T*>(pObj)->mpOwnInfo = static_cast<HandleObjectInfo*>(pUserData);
    return result;
}

int ChoreSoundPlaySnapshot(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    auto* snapshot = static_cast<SoundEventSnapshotData*>(pObj);
    if (snapshot == nullptr)
        return kChoreSoundNotHandled;
    const Handle<SoundEventSnapshotData> handle = SoundEventSnapshotData::GetOrCreate(snapshot->mName);
    return ChoreSoundStart(pUserData, SoundSource(handle, SoundSource::eKind_SnapshotData), true);
}

// 11 of a snapshot: half a second.
int ChoreSoundSnapshotLength(void*, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    if (pUserData == nullptr)
        return eMetaOp_Fail;
    *static_cast<float*>(pUserData) = SoundSystem::kSnapshotLengthSeconds;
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
    static MetaOperationEntry sOps[6];
    MetaAddOperation(desc, sOps[0], eMetaOperation_LoadResource, &ChoreSoundLoadNamed<SoundEventData>);
    MetaAddOperation(desc, sOps[1], eMetaOperation_GetLength, &ChoreSoundEventLength);
    MetaAddOperation(desc, sOps[2], eMetaOperation_SetupChoreResource, &ChoreSoundSucceed);
    MetaAddOperation(desc, sOps[3], eMetaOperation_AddToChoreInst, &ChoreSoundPlayEvent);
    MetaAddOperation(desc, sOps[4], 30, &ChoreSoundAnswerZero);
    MetaAddOperation(desc, sOps[5], eMetaOperation_RegisterEmbedded, &ChoreSoundRegisterEmbedded<SoundEventData>);
}

void SoundEventSnapshotData::AddOperations(MetaClassDescription* desc) {
    static MetaOperationEntry sOps[6];
    MetaAddOperation(desc, sOps[0], eMetaOperation_LoadResource, &ChoreSoundLoadNamed<SoundEventSnapshotData>);
    MetaAddOperation(desc, sOps[1], eMetaOperation_GetLength, &ChoreSoundSnapshotLength);
    MetaAddOperation(desc, sOps[2], eMetaOperation_SetupChoreResource, &ChoreSoundSucceed);
    MetaAddOperation(desc, sOps[3], eMetaOperation_AddToChoreInst, &ChoreSoundPlaySnapshot);
    MetaAddOperation(desc, sOps[4], 30, &ChoreSoundAnswerZero);
    MetaAddOperation(desc, sOps[5], eMetaOperation_RegisterEmbedded,
                     &ChoreSoundRegisterEmbedded<SoundEventSnapshotData>);
}

namespace {

template <class T>
Handle<T> ChoreSoundGetOrCreate(const Symbol& name) {
    HandleObjectCache* cache = HandleObjectCache::Get();
    if (cache == nullptr)
        return Handle<T>();
    const ResourceAddress address(name);
    HandleBase found = cache->FindHandle(address);
    if (found.GetHandleObjectInfo() != nullptr)
        return Handle<T>(found);
    HandleBase made = cache->SetCachedObject(address, new T(name), GetTypeDescription<T>());
    if (HandleObjectInfo* info = made.GetHandleObjectInfo())
        info->SetNonPurgable(true);
    return Handle<T>(made);
}

}  // namespace

Handle<SoundEventSnapshotData> SoundEventSnapshotData::GetOrCreate(const Symbol& name) {
    return ChoreSoundGetOrCreate<SoundEventSnapshotData>(name);
}

Handle<SoundEventData> SoundEventData::GetOrCreate(const Symbol& key) {
    return ChoreSoundGetOrCreate<SoundEventData>(key);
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

Symbol SoundEventData::GetVoiceSpeakerDialogEvent(const ChoreResource& resource, Agent& agent) {
    PropertySet* props = agent.GetAgentProperties();
    Handle<PropertySet> module;
    module.SetObject(Symbol(kModuleVoicespeakerProp.c_str()));
    if (props == nullptr || !props->HasParent(module, true))
        return Symbol();
    const SoundEventName<2>* event = props->GetKeyValue<SoundEventName<2>>(kSymVoiceSpeakerDialogEvent, true);
    Symbol name = event != nullptr ? event->mEventGuid : Symbol();
    const bool* in3d = const_cast<PropertySet&>(resource.mResourceProperties)
                           .GetKeyValue<bool>(Symbol("Sound Data: Play in 3d On Chore Agent"), true);
    const SoundEventName<2>* event3d = props->GetKeyValue<SoundEventName<2>>(kSymVoiceSpeaker3DDialogEvent, true);
    if (in3d != nullptr && *in3d && event3d != nullptr && !event3d->mEventGuid.IsEmpty())
        name = event3d->mEventGuid;
    return name;
}

namespace {

// A line's voice as the agent's voice-speaker event, when it has one.
bool ChoreSoundStartVoiceSpeaker(Agent& agent, ChoreResourceContext& context) {
    if (context.mpResource == nullptr)
        return false;
    const Symbol name = SoundEventData::GetVoiceSpeakerDialogEvent(*context.mpResource, agent);
    if (name.IsEmpty())
        return false;
    Handle<SoundEventData> event = SoundEventData::GetOrCreate(name);
    if (SoundEventData* data = event.GetObject())
        Meta_RunOperation(eMetaOperation_AddToChoreInst, data, GetTypeDescription<SoundEventData>(), nullptr, &context);
    return true;
}

// A line's length from the wave maps of the loaded dialog sound banks, asked of the main
// thread's table only: by the voice's name when it has one, else by the line's number.
float ChoreSoundDialogWaveLength(const Symbol& voiceName, uint32_t lineNumber) {
    return voiceName.IsEmpty() ? SoundSystem::GetDialogWaveLengthById(static_cast<int32_t>(lineNumber))
                               : SoundSystem::GetDialogWaveLength(voiceName);
}

}  // namespace

void SoundChorePlayback_Install() {
    LanguageRes::GetServices().mpStartVoiceSpeakerEvent = &ChoreSoundStartVoiceSpeaker;
    LanguageRes::GetServices().mpDialogWaveLength = &ChoreSoundDialogWaveLength;
    static MetaOperationEntry sPlaySound;
    MetaClassDescription* type = GetTypeDescription<SoundData>();
    if (type->FindOperation(eMetaOperation_AddToChoreInst) == nullptr)
        MetaAddOperation(type, sPlaySound, eMetaOperation_AddToChoreInst, &ChoreSoundPlaySoundData);
    GetTypeDescription<SoundEventData>();
    GetTypeDescription<SoundEventSnapshotData>();
}
