#include "scene/world/Scene.h"

#include "core/console/ErrorMacros.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"
#include "meta/types/PointerTypes.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/handles/ResourceOperations.h"
#include "scene/world/Agent.h"
#include "meta/types/MetaLifecycles.h"
#include "scene/base/AgentModuleLifecycle.h"
#include "core/text/SymbolTable.h"

Scene::AgentInfo::AgentInfo(const AgentInfo& other)
    : mpAgent(other.mpAgent),
      mAgentName(other.mAgentName),
      mAgentSceneProps(other.mAgentSceneProps),
      mAgentNameSymbol(other.mAgentNameSymbol),
      mhRuntimeProps(other.mhRuntimeProps),
      mhReferenceScene(other.mhReferenceScene) {}

Scene::Scene(const Scene& other)
    : PlaybackClockOwner(),
      mTimeScale(other.mTimeScale),
      mbActive(other.mbActive),
      mbHidden(other.mbHidden),
      mName(other.mName),
      mReferencedScenes(other.mReferencedScenes),
      mhPreloadData(other.mhPreloadData) {
    RegisterSerialNumber();
    for (AgentInfo* info = other.mAgentList.GetFirst(); info != nullptr; info = info->mpNext) {
        auto* copy = new AgentInfo(*info);
        mAgentList.AddTail(copy);
        mAgentInfosByName[copy->mAgentNameSymbol] = copy;
    }
}

Scene::Scene() {
    RegisterSerialNumber();
}

Scene::Scene(const String& name, int32_t agentPriority) : mName(name), mAgentPriority(agentPriority) {
    RegisterSerialNumber();
}

Scene::~Scene() {
    Remove();
    DestroyLightingData();
    DestroyCameraLayers();
    DeleteLightGroups();
    DeleteAllAgentInfos();
    mPendingDeletions.clear();
    mPendingDeletionSet.clear();
    // Records kept elsewhere outlive the scene: they are filed here no more.
    for (auto& [agent, info] : mRecordByAgent) {
        info->mpIndexScene = nullptr;
        info->mpIndexedAgent = nullptr;
    }
    mRecordByAgent.clear();
    ReleaseRenderParameterBuffer();
    // Owners that outlive the scene find their entries unlisted.
    mRenderEntries.Clear();
    mLightEntries.Clear();
    mMeshes.clear();
    WithdrawTimeSource();
    UnregisterSerialNumber();
}

void Scene::GetHandle(Handle<Scene>& out) const {
    out.SetObject(mpHandleInfo);
}

Scene::AgentInfo* Scene::FindAgentInfo(const Symbol& name) const {
    auto found = mAgentInfosByName.find(name);
    return found != mAgentInfosByName.end() ? found->second : nullptr;
}

void Scene::DeleteAllAgentInfos() {
    mAgentInfosByName.clear();
    while (AgentInfo* info = mAgentList.GetFirst()) {
        mAgentList.Remove(info);
        delete info;
    }
    mpInfoCursor = nullptr;
}

int Scene::SerializeAgentList(AgentInfoList& list, MetaStream* stream) {
    MetaClassDescription* infoType = GetTypeDescription<AgentInfo>();
    stream->BeginBlock();
    int32_t count = list.GetCount();
    int result = eMetaOp_Succeed;
    if (!stream->SerializeInt(&count)) {
        result = eMetaOp_Fail;
    } else if (stream->IsWriting()) {
        for (AgentInfo* info = list.GetFirst(); info != nullptr && result == eMetaOp_Succeed; info = info->mpNext)
            result = Meta_RunOperation(eMetaOperation_Serialize, info, infoType, nullptr, stream);
    } else if (count > 0 && static_cast<uint64_t>(count) > stream->GetBytesLeft()) {
        KV_ERROR_MSG("Meta stream '%s': %d agent infos announced, but only %llu bytes follow",
                     SymbolTable::NameOf(stream->GetName()).c_str(), count,
                     static_cast<unsigned long long>(stream->GetBytesLeft()));
        result = eMetaOp_Fail;
    } else {
        for (int32_t i = 0; i < count && result == eMetaOp_Succeed; ++i) {
            auto* info = new (std::nothrow) AgentInfo();
            if (info == nullptr) {
                result = eMetaOp_OutOfMemory;
                break;
            }
            result = Meta_RunOperation(eMetaOperation_Serialize, info, infoType, nullptr, stream);
            if (result != eMetaOp_Succeed) {
                delete info;
                break;
            }
            list.AddTail(info);
        }
    }
    stream->EndBlock();
    return result;
}

bool Scene::SerializeAgentListFinish(AgentInfoList& list, void* pUserData) {
    MetaClassDescription* infoType = GetTypeDescription<AgentInfo>();
    int result = eMetaOp_Succeed;
    for (AgentInfo* info = list.GetFirst(); info != nullptr && result == eMetaOp_Succeed; info = info->mpNext)
        result = Meta_RunOperation(eMetaOperation_SerializeFinish, info, infoType, nullptr, pUserData);
    return result == eMetaOp_Succeed;
}

namespace {

Scene& AsScene(void* pObj) {
    return *static_cast<Scene*>(pObj);
}

// 74: the member pass, then the agent list; a read list is indexed by name.
int SceneSerialize(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData) {
    Scene& scene = AsScene(pObj);
    auto* stream = static_cast<MetaStream*>(pUserData);
    int result = MetaOperation_Serialize(pObj, pClassDesc, pMember, pUserData);
    if (result != eMetaOp_Succeed)
        return result;
    result = Scene::SerializeAgentList(scene.mAgentList, stream);
    if (result != eMetaOp_Succeed)
        return result;
    if (stream->IsReading()) {
        for (Scene::AgentInfo* info = scene.mAgentList.GetFirst(); info != nullptr; info = info->mpNext)
            scene.mAgentInfosByName[info->mAgentNameSymbol] = info;
    }
    return eMetaOp_Succeed;
}

// Whether the agent's scene properties (through their parents) say it is not to be kept.
bool IsTransient(Scene::AgentInfo& info) {
    const bool* transient = info.mAgentSceneProps.GetKeyValue<bool>(Symbol(kSceneTransientKey), true);
    return transient != nullptr && *transient;
}

// 75: the finish passes; after a read, transient agents are dropped and the preload data
// named after the scene.
int SceneSerializeFinish(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData) {
    Scene& scene = AsScene(pObj);
    MetaOperation_SerializeFinish(pObj, pClassDesc, pMember, pUserData);
    Scene::SerializeAgentListFinish(scene.mAgentList, pUserData);
    auto* stream = static_cast<MetaStream*>(pUserData);
    if (stream == nullptr || !stream->IsReading())
        return eMetaOp_Succeed;
    for (Scene::AgentInfo* info = scene.mAgentList.GetFirst(); info != nullptr;) {
        Scene::AgentInfo* next = info->mpNext;
        if (IsTransient(*info)) {
            scene.mAgentInfosByName.erase(info->mAgentNameSymbol);
            scene.mAgentList.Remove(info);
            delete info;
        }
        info = next;
    }
    const String preloadName = scene.mName + "." + GetTypeDescription<PreloadPackage::RuntimeDataScene>()->mpExt;
    scene.mhPreloadData.SetObject(ResourceAddress(preloadName), GetTypeDescription<PreloadPackage::RuntimeDataScene>());
    if (scene.mhPreloadData.GetHandleObjectInfo() != nullptr && scene.mhPreloadData.IsLoaded()) {
        if (PreloadPackage::RuntimeDataScene* data = scene.mhPreloadData.GetObject())
            data->mName = preloadName;
    }
    return eMetaOp_Succeed;
}

// 11: a scene's length is 1.
int SceneGetLength(void*, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    *static_cast<float*>(pUserData) = 1.0f;
    return eMetaOp_Succeed;
}

// 24: "Scene: " and the name.
int SceneGetName(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    *static_cast<String*>(pUserData) = String("Scene: ") + AsScene(pObj).mName;
    return eMetaOp_Succeed;
}

// 72: the default registration; on success the record is remembered for GetHandle.
int SceneRegister(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData) {
    const int result = MetaOperation_AddEmbeddedResourceHandles(pObj, pClassDesc, pMember, pUserData);
    if (result == eMetaOp_Succeed)
        AsScene(pObj).mpHandleInfo = static_cast<HandleObjectInfo*>(pUserData);
    return result;
}

// 54: the preload of every agent's scene properties.
int ScenePreload(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    MetaClassDescription* propType = GetTypeDescription<PropertySet>();
    for (Scene::AgentInfo* info = AsScene(pObj).mAgentList.GetFirst(); info != nullptr; info = info->mpNext)
        Meta_RunOperation(eMetaOperation_Preload, &info->mAgentSceneProps, propType, nullptr, pUserData);
    return eMetaOp_Succeed;
}

void DescribeScene(MetaClassDescription* desc) {
    static MetaMemberRecord sMembers[6];
    static MetaOperationEntry sOps[8];
    // A scene copied through its description starts empty: its records and agents belong to it.
    desc->mpLifecycle = &MetaUncopiedLifecycle<Scene>::kTable;
    desc->mpExt = "scene";
    MetaAddOperation(desc, sOps[0], eMetaOperation_Serialize, &SceneSerialize);
    MetaAddOperation(desc, sOps[1], eMetaOperation_SerializeFinish, &SceneSerializeFinish);
    MetaAddOperation(desc, sOps[2], eMetaOperation_GetLength, &SceneGetLength);
    MetaAddOperation(desc, sOps[3], eMetaOperation_SetName, &MetaOperation_AnswerDone);
    MetaAddOperation(desc, sOps[4], eMetaOperation_GetName, &SceneGetName);
    MetaAddOperation(desc, sOps[5], eMetaOperation_RegisterEmbedded, &SceneRegister);
    MetaAddOperation(desc, sOps[6], eMetaOperation_SetupChoreResource, &MetaOperation_AnswerDone);
    MetaAddOperation(desc, sOps[7], eMetaOperation_Preload, &ScenePreload);
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mTimeScale", KV_META_OFFSET_OF(Scene, mTimeScale), GetTypeDescription<float>(),
                kMetaMember_NotSerialized);
    members.Add(sMembers[1], "mbActive", KV_META_OFFSET_OF(Scene, mbActive), GetTypeDescription<bool>(),
                kMetaMember_NotSerialized);
    members.Add(sMembers[2], "mbHidden", KV_META_OFFSET_OF(Scene, mbHidden), GetTypeDescription<bool>());
    members.Add(sMembers[3], "mName", KV_META_OFFSET_OF(Scene, mName), GetTypeDescription<String>());
    members.Add(sMembers[4], "mAgentList", KV_META_OFFSET_OF(Scene, mAgentList),
                GetTypeDescription<Scene::AgentInfoList>(), kMetaMember_NotSerialized);
    members.Add(sMembers[5], "mReferencedScenes", KV_META_OFFSET_OF(Scene, mReferencedScenes),
                GetTypeDescription<DCArray<HandleLock<Scene>>>());
}

// Agent info 74: the member pass; a successful read recomputes the name Symbol.
// Parents taken from referenced scenes are never written: they are detached around a write.
int AgentInfoSerialize(void* pObj, MetaClassDescription* pClassDesc, MetaMemberRecord* pMember, void* pUserData) {
    auto& info = *static_cast<Scene::AgentInfo*>(pObj);
    auto* stream = static_cast<MetaStream*>(pUserData);
    const bool referenced = stream != nullptr && stream->IsWriting() && info.mhReferenceScene.GetObject() != nullptr;
    if (referenced)
        info.DetachReferenceProps();
    const int result = MetaOperation_Serialize(pObj, pClassDesc, pMember, pUserData);
    if (result == eMetaOp_Succeed)
        info.mAgentNameSymbol = Symbol(info.mAgentName);
    if (referenced)
        info.AttachReferenceProps();
    return result;
}

void DescribeSceneAgentInfo(MetaClassDescription* desc) {
    using Info = Scene::AgentInfo;
    static MetaMemberRecord sMembers[3];
    static MetaOperationEntry sOps[2];
    desc->mpLifecycle = &MetaStandardLifecycle<Info>::kTable;
    MetaAddOperation(desc, sOps[0], eMetaOperation_Serialize, &AgentInfoSerialize);
    MetaAddOperation(desc, sOps[1], eMetaOperation_SerializeFinish, &MetaOperation_SerializeFinish);
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mpAgent", KV_META_OFFSET_OF(Info, mpAgent), GetTypeDescription<Ptr<PtrBase>>());
    members.Add(sMembers[1], "mAgentName", KV_META_OFFSET_OF(Info, mAgentName), GetTypeDescription<String>());
    members.Add(sMembers[2], "mAgentSceneProps", KV_META_OFFSET_OF(Info, mAgentSceneProps),
                GetTypeDescription<PropertySet>());
}

// The agent list's state CRC: every info's, without advancing the element counter.
int AgentListStateCrc(void* pObj, MetaClassDescription*, MetaMemberRecord*, void* pUserData) {
    MetaClassDescription* infoType = GetTypeDescription<Scene::AgentInfo>();
    bool ok = true;
    for (Scene::AgentInfo* info = static_cast<Scene::AgentInfoList*>(pObj)->GetFirst(); info != nullptr;
         info = info->mpNext)
        ok = Meta_RunOperation(eMetaOperation_StateCrc, info, infoType, nullptr, pUserData) != eMetaOp_Fail && ok;
    return ok ? eMetaOp_Succeed : eMetaOp_Fail;
}

void DescribeAgentList(MetaClassDescription* desc) {
    static MetaOperationEntry sOps[1];
    desc->AddFlags(kMetaClass_NotSerialized);
    desc->mpLifecycle = &MetaStandardLifecycle<Scene::AgentInfoList>::kTable;
    MetaAddOperation(desc, sOps[0], eMetaOperation_StateCrc, &AgentListStateCrc);
}

void DescribeQualitySettings(MetaClassDescription* desc) {
    using Settings = Scene::AgentQualitySettings;
    static MetaMemberRecord sMembers[1];
    static MetaValueName sValues[1];
    desc->mpLifecycle = &MetaStandardLifecycle<Settings>::kTable;
    MetaMemberList members(desc);
    MetaMemberRecord& flags = members.Add(sMembers[0], "mFlags", KV_META_OFFSET_OF(Settings, mFlags),
                                          GetTypeDescription<Flags>(), kMetaMember_FlagBitNames);
    MetaMemberList::AddValueName(flags, sValues[0], "Exclude from Low Quality Builds",
                                 Settings::kExcludeFromLowQualityBuilds);
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<Scene>::Get() {
    return MetaBuildDescription<Scene>(&DescribeScene);
}
MetaClassDescription* MetaTypeDescriptor<Scene::AgentInfo>::Get() {
    return MetaBuildDescription<Scene::AgentInfo>(&DescribeSceneAgentInfo);
}
MetaClassDescription* MetaTypeDescriptor<Scene::AgentInfoList>::Get() {
    return MetaBuildDescription<Scene::AgentInfoList>(&DescribeAgentList);
}
MetaClassDescription* MetaTypeDescriptor<Scene::AgentQualitySettings>::Get() {
    return MetaBuildDescription<Scene::AgentQualitySettings>(&DescribeQualitySettings);
}
MetaClassDescription* MetaTypeDescriptor<SceneInstData>::Get() {
    return MetaBuildDescription<SceneInstData>([](MetaClassDescription* desc) {
        desc->mpLifecycle = &AgentModuleLifecycle<SceneInstData>::kTable;
    });
}

Scene::AgentInfo::AgentInfo() = default;
Scene::AgentInfo::~AgentInfo() {
    if (mpIndexScene != nullptr)
        mpIndexScene->UnindexRecord(this);
}
