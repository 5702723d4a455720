// The process-wide scene list (ascending render priority; its head is the bottom of the scene
// stack), the open, add and remove requests of the scripts and the per-frame scene update
// that carries them out.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>

#include <lua.hpp>

#include "core/console/ConsoleBase.h"
#include "core/eventlog/EventLog.h"
#include "core/time/EngineFrameCounters.h"
#include "core/time/FrameTimer.h"
#include "core/time/TimeSourceRegistry.h"
#include "core/time/Timer.h"
#include "resource/handles/HandleObjectCache.h"
#include "script/runtime/ScriptObject.h"
#include "resource/handles/HandleObjectInfo.h"
#include "scene/world/Agent.h"
#include "scene/world/Scene.h"
#include "scene/world/SceneAudio.h"
#include "script/runtime/PlaybackController.h"
#include "script/runtime/ScriptManager.h"

namespace {

// The event of a scene's opening: its own, closed before the scene's agents and scripts run,
// so that what they log is no part of it.
void LogSceneOpen(const Symbol& sceneName) {
    static const Symbol kTime("Time");
    static const Symbol kSceneOpen("Scene Open");
    EventLog_BeginEvent(__FILE__, __LINE__);
    EventLog_AddIntData(kTime, static_cast<int64_t>(FrameTimer::Get().GetGameTime()), 10, eDataAdd);
    EventLog_AddSymbolData(kSceneOpen, sceneName, 10, eDataAppend);
    EventLog_EndEvent();
}

struct PendingOpen {
    ResourceAddress mAddress;
    SceneScript mScript;
    int32_t mAgentPriority = Scene::kDefaultAgentPriority;
    bool mbSet = false;
};

struct SceneLists {
    std::vector<Scene*> mScenes;
    std::vector<Scene*> mStepAdd;
    std::vector<Scene*> mStepRemove;
    PendingOpen mPendingOpen;
    std::vector<Scene::AddSceneInfo> mPendingAdds;
    std::vector<Scene::RemoveSceneInfo> mPendingRemoves;
    float mAddSpeed = 0.12f;
    float mRemoveSpeed = 0.12f;
    std::map<int32_t, const float*> mElapsedTimes;
};

SceneLists& SceneListsOf() {
    static SceneLists sLists;
    return sLists;
}

std::atomic<int32_t> sNextSerialNumber{1};

void Erase(std::vector<Scene*>& list, Scene* scene) {
    list.erase(std::remove(list.begin(), list.end(), scene), list.end());
}

bool Contains(const std::vector<Scene*>& list, const Scene* scene) {
    return std::find(list.begin(), list.end(), scene) != list.end();
}

float ClampSpeed(float speed) {
    // A NaN (0/0 from a script) counts as 0: clamping would keep it.
    if (!(speed >= 0.0f))
        return 0.0f;
    return std::min(speed, 0.999999f);
}

// The scene at `address`, loaded when its record says so; null when it cannot be had.
// The scene's name for the console: as its location lists it, else its address.
String SceneNameText(const ResourceAddress& address, const Handle<Scene>& handle) {
    const HandleObjectInfo* info = handle.GetHandleObjectInfo();
    return info != nullptr ? info->GetObjectNameText() : address.AsString();
}

Scene* LoadScene(const ResourceAddress& address, Handle<Scene>& handle) {
    handle.SetObject(address, GetTypeDescription<Scene>());
    HandleObjectInfo* info = handle.GetHandleObjectInfo();
    if (info == nullptr)
        return nullptr;
    info->mLastUsedFrame = EngineFrameCounters::GetFrameNumber();
    info->EnsureIsLoaded();
    return handle.IsLoaded() ? handle.GetObject() : nullptr;
}

// Calls the global `name` with the scene as a Handle<Scene> value, as a script thread.
void CallWithSceneHandle(const char* name, const Handle<Scene>& scene) {
    if (!ScriptManager::IsGlobalFunction(String(name)))
        return;
    lua_State* L = ScriptManager::GetState();
    const int top = lua_gettop(L);
    lua_getglobal(L, name);
    ScriptManager::PushValue(L, &scene, GetTypeDescription<Handle<Scene>>());
    ScriptManager::CallFunction(L, top + 1);
    lua_settop(L, top);
}

// The step lists are walked taking the next scene before working on the current one: a
// step may take the current scene out of its list.
template <class Work>
void WalkStepList(std::vector<Scene*>& list, Work work) {
    const std::vector<Scene*> snapshot = list;
    for (Scene* scene : snapshot) {
        if (Contains(list, scene))
            work(scene);
    }
}

}  // namespace

// ---- Serial numbers ----

void Scene::RegisterSerialNumber() {
    mSerialNumber = sNextSerialNumber.fetch_add(1);
    SceneListsOf().mElapsedTimes[mSerialNumber] = &mElapsedTime;
}

void Scene::UnregisterSerialNumber() {
    SceneListsOf().mElapsedTimes.erase(mSerialNumber);
}

const float* Scene::FindElapsedTime(int32_t serialNumber) {
    auto& times = SceneListsOf().mElapsedTimes;
    auto found = times.find(serialNumber);
    return found != times.end() ? found->second : nullptr;
}

// ---- The scene list ----

const std::vector<Scene*>& Scene::GetSceneList() {
    return SceneListsOf().mScenes;
}

std::vector<Scene*>& Scene::StepAddList() {
    return SceneListsOf().mStepAdd;
}

std::vector<Scene*>& Scene::StepRemoveList() {
    return SceneListsOf().mStepRemove;
}

const std::vector<Scene*>& Scene::GetStepAddList() {
    return SceneListsOf().mStepAdd;
}

const std::vector<Scene*>& Scene::GetStepRemoveList() {
    return SceneListsOf().mStepRemove;
}

void Scene::SetRenderPriority(int32_t priority) {
    mRenderPriority = priority;
    if (!mbActive)
        return;
    std::vector<Scene*>& scenes = SceneListsOf().mScenes;
    if (!Contains(scenes, this))
        return;
    Erase(scenes, this);
    auto place = std::find_if(scenes.begin(), scenes.end(),
                              [priority](const Scene* scene) { return scene->mRenderPriority > priority; });
    scenes.insert(place, this);
}

void Scene::JoinSceneList() {
    std::vector<Scene*>& scenes = SceneListsOf().mScenes;
    if (!Contains(scenes, this))
        scenes.push_back(this);
    PublishTimeSource();
    SetRenderPriority(mRenderPriority);
}

void Scene::LeaveSceneList() {
    Erase(SceneListsOf().mScenes, this);
    WithdrawTimeSource();
}

// ---- The scene's clock as a time source ----

// Only scenes in the game publish theirs: those are the ones preloads are timed on, and the
// registry's places are few.
void Scene::PublishTimeSource() {
    if (mTimeSourceId != 0)
        return;
    const int32_t id = TimeSourceRegistry::NewId();
    mPublishedTime.store(mElapsedTime, std::memory_order_release);
    if (TimeSourceRegistry::Register(id, &mPublishedTime))
        mTimeSourceId = id;
}

void Scene::WithdrawTimeSource() {
    if (mTimeSourceId == 0)
        return;
    TimeSourceRegistry::Unregister(mTimeSourceId);
    mTimeSourceId = 0;
}

bool Scene::GetBottomSceneTimeSource(int32_t* pId, float* pTime) {
    Ptr<Scene> scene = GetBottomScene();
    if (!scene || scene->mTimeSourceId == 0)
        return false;
    *pId = scene->mTimeSourceId;
    *pTime = scene->mPublishedTime.load(std::memory_order_acquire);
    return true;
}

Ptr<Scene> Scene::GetBottomScene() {
    for (Scene* scene : SceneListsOf().mScenes) {
        if (!scene->mbHidden)
            return scene;
    }
    return nullptr;
}

bool Scene::IsActiveByName(const Symbol& name) {
    return FindActiveScene(name) != nullptr;
}

Ptr<Scene> Scene::FindActiveScene(const Symbol& name) {
    for (Scene* scene : SceneListsOf().mScenes) {
        if (Symbol(scene->mName) == name)
            return scene;
    }
    return nullptr;
}

bool Scene::HasPendingOpen() {
    return SceneListsOf().mPendingOpen.mbSet;
}

void Scene::SetAsyncAddSpeed(float speed) {
    SceneListsOf().mAddSpeed = ClampSpeed(speed);
}

void Scene::SetAsyncRemoveSpeed(float speed) {
    SceneListsOf().mRemoveSpeed = ClampSpeed(speed);
}

float Scene::GetAsyncAddSpeed() {
    return SceneListsOf().mAddSpeed;
}

float Scene::GetAsyncRemoveSpeed() {
    return SceneListsOf().mRemoveSpeed;
}

// ---- Requests ----

// ---- Scene scripts ----

bool SceneScript::IsPlainName(const String& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        if (!letter && !(i > 0 && c >= '0' && c <= '9'))
            return false;
    }
    return !text.empty();
}

namespace {

// `text` as a Lua string literal: every byte that could end or bend the literal escaped, so
// the argument stays one string value whatever it holds.
String LuaStringLiteral(const String& text) {
    String literal("\"");
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            literal += '\\';
            literal += c;
        } else if (byte < 0x20 || byte == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\%03u", static_cast<unsigned>(byte));
            literal += escaped;
        } else {
            literal += c;
        }
    }
    literal += '"';
    return literal;
}

}  // namespace

void SceneScript::Run() const {
    if (!mChunk.empty()) {
        ScriptManager::RunString(mChunk);
        return;
    }
    if (mFunction.empty())
        return;
    if (!ScriptManager::IsGlobalFunction(mFunction)) {
        // A text that is no plain name ("Menu.Open", "menu:Open") is the start of a line of Lua:
        // it is called as written, with the argument as a string literal.
        if (!IsPlainName(mFunction))
            ScriptManager::RunString(mFunction + "(" + (mbHasArgument ? LuaStringLiteral(mArgument) : String()) + ")");
        return;
    }
    if (!mbHasArgument) {
        ScriptManager::CallGlobalFunction(mFunction);
        return;
    }
    const int reference = ScriptManager::GetFunctionReference(mFunction);
    ScriptManager::CallReferenceWithString(reference, mArgument);
    ScriptManager::ReleaseReference(reference);
}

SceneScript SceneScript::ForScene(const String& sceneFileName) {
    SceneScript script;
    const size_t dot = sceneFileName.find_last_of('.');
    script.mFunction = dot == String::npos ? sceneFileName : sceneFileName.substr(0, dot);
    return script;
}

SceneScript SceneScript::FromText(const String& text, const String* argument) {
    SceneScript script;
    if (argument == nullptr && text.find('(') != String::npos) {
        script.mChunk = text;
        return script;
    }
    script.mFunction = text;
    if (argument != nullptr) {
        script.mArgument = *argument;
        script.mbHasArgument = true;
    }
    return script;
}

void Scene::RequestOpen(const ResourceAddress& address, const SceneScript& script, int32_t agentPriority) {
    PendingOpen& open = SceneListsOf().mPendingOpen;
    open.mAddress = address;
    open.mScript = script;
    open.mAgentPriority = agentPriority;
    open.mbSet = !address.GetResource().IsEmpty();
}

void Scene::CallPreOpenCallback(const String& sceneFileName) {
    const String name("EngineOnScenePreOpen");
    if (!ScriptManager::IsGlobalFunction(name))
        return;
    const int reference = ScriptManager::GetFunctionReference(name);
    // The name travels as a string value: never pasted into script text.
    ScriptManager::CallReferenceWithStringProtected(reference, sceneFileName);
    ScriptManager::ReleaseReference(reference);
    PropertySet::FlushPendingCallbacks();
}

void Scene::RequestAdd(const ResourceAddress& address, const SceneScript& script, int32_t agentPriority,
                       bool callCallbacks, bool stepByStep) {
    std::vector<AddSceneInfo>& adds = SceneListsOf().mPendingAdds;
    for (const AddSceneInfo& add : adds) {
        if (add.mAddress == address)
            return;
    }
    AddSceneInfo add;
    add.mAddress = address;
    add.mScript = script;
    add.mAgentPriority = agentPriority;
    add.mbCallCallbacks = callCallbacks;
    add.mbStepByStep = stepByStep;
    adds.push_back(add);
}

void Scene::RequestRemove(const Symbol& sceneName, bool stepByStep) {
    SceneListsOf().mPendingRemoves.push_back(RemoveSceneInfo{sceneName, stepByStep});
}

// ---- The per-frame update ----

void Scene::UpdateScenes() {
    SceneLists& lists = SceneListsOf();
    const FrameTimer& timer = ScriptManager::GetFrameTimer();
    // The frame time is already scaled by the engine time scale (unless a fixed step is
    // set): the engine time scale counts twice, as the games are tuned to it.
    const float frameTime = timer.GetFrameTime();
    const float step = frameTime * timer.GetTimeScale();
    for (Scene* scene : lists.mScenes) {
        scene->mElapsedTime += (scene->mbActive ? scene->mTimeScale : 0.0f) * step;
        scene->mPublishedTime.store(scene->mElapsedTime, std::memory_order_release);
    }
    for (Scene* scene : std::vector<Scene*>(lists.mScenes))
        scene->ProcessAgentDeletions();

    do {
        WalkStepList(lists.mStepAdd, [&](Scene* scene) { scene->UpdateIncrementalOpen(frameTime * lists.mAddSpeed); });
    } while (lists.mPendingOpen.mbSet && !lists.mStepAdd.empty());
    do {
        WalkStepList(lists.mStepRemove,
                     [&](Scene* scene) { scene->UpdateIncrementalClose(frameTime * lists.mRemoveSpeed); });
    } while (lists.mPendingOpen.mbSet && !lists.mStepRemove.empty());

    if (ScriptManager::GetState() != nullptr) {
        if (lists.mPendingOpen.mbSet) {
            // The frames of the open are not the game's pace.
            FrameTimer::Get().ResetHistory();
            if (SceneAudioHooks::Get().mpResetAudioBuses != nullptr)
                SceneAudioHooks::Get().mpResetAudioBuses();
            RemoveAll();
            OpenPending();
        }
        const std::vector<AddSceneInfo> adds = std::move(lists.mPendingAdds);
        lists.mPendingAdds.clear();
        for (const AddSceneInfo& add : adds) {
            Handle<Scene> handle;
            Scene* scene = LoadScene(add.mAddress, handle);
            if (scene == nullptr) {
                ConsolePrintf("Scene add: '%s' could not be loaded\n", SceneNameText(add.mAddress, handle).c_str());
                continue;
            }
            if (!scene->mbActive) {
                scene->mAgentPriority = add.mAgentPriority;
                scene->PrepareAdd(add.mbCallCallbacks, add.mbStepByStep, add.mScript);
                // An added scene's resources load in the background.
                if (PreloadPackage::RuntimeDataScene* package = scene->GetLoadablePreloadPackage())
                    package->Preload(0.0f, -1, false, false, false);
            }
            if (!add.mbStepByStep)
                scene->FinishAdd();
        }
    }

    for (Scene* scene : std::vector<Scene*>(lists.mScenes))
        if (!scene->mbHidden)
            scene->UpdateEffects(frameTime);

    const std::vector<RemoveSceneInfo> removes = std::move(lists.mPendingRemoves);
    lists.mPendingRemoves.clear();
    for (const RemoveSceneInfo& remove : removes) {
        Ptr<Scene> scene = FindActiveScene(remove.mName);
        if (!scene)
            continue;
        if (remove.mbStepByStep)
            scene->BeginIncrementalClose();
        else
            scene->Remove();
    }
}

Scene::OpenHooks& Scene::GetOpenHooks() {
    static OpenHooks sHooks;
    return sHooks;
}

namespace {

// The effect cache's batch, from the start of an open to its end, whichever way it leaves.
class SceneOpenEffectBatch {
public:
    SceneOpenEffectBatch() {
        if (Scene::GetOpenHooks().mpBeginEffectBatch != nullptr)
            Scene::GetOpenHooks().mpBeginEffectBatch();
    }
    ~SceneOpenEffectBatch() {
        if (Scene::GetOpenHooks().mpEndEffectBatch != nullptr)
            Scene::GetOpenHooks().mpEndEffectBatch();
    }
    SceneOpenEffectBatch(const SceneOpenEffectBatch&) = delete;
    SceneOpenEffectBatch& operator=(const SceneOpenEffectBatch&) = delete;
};

}  // namespace

void Scene::OpenPending() {
    SceneLists& lists = SceneListsOf();
    PendingOpen open = lists.mPendingOpen;
    lists.mPendingOpen = PendingOpen();
    const SceneOpenEffectBatch batch;
    Handle<Scene> handle;
    Scene* scene = LoadScene(open.mAddress, handle);
    if (scene == nullptr) {
        // Every scene is gone already; the game goes on without one.
        ConsolePrintf("Scene open: '%s' could not be loaded\n", SceneNameText(open.mAddress, handle).c_str());
        return;
    }
    LogSceneOpen(open.mAddress.GetResource());
    scene->mAgentPriority = open.mAgentPriority;
    // What is used from here on carries newer stamps than anything used before the open.
    const int32_t frameBefore = EngineFrameCounters::GetFrameNumber();
    EngineFrameCounters::AdvanceFrame();
    EngineFrameCounters::AdvanceRenderFrame();
    scene->mbCallCallbacks = true;
    scene->mbStepByStep = false;
    scene->mbSetupPending = false;
    scene->mAddScript = SceneScript();
    if (!scene->mbActive) {
        scene->CreateAgents();
        scene->FinishOpen();
    }
    open.mScript.Run();
    CallWithSceneHandle("EngineOnSceneOpenFinished", handle);
    if (GetOpenHooks().mpClearShownSubtitles != nullptr)
        GetOpenHooks().mpClearShownSubtitles();
    if (GetOpenHooks().mpClearSubtitleSequences != nullptr)
        GetOpenHooks().mpClearSubtitleSequences();
    // The resources the scene's preload package lists load now, before the game goes on; then
    // what nothing used since the open began is unloaded.
    if (PreloadPackage::RuntimeDataScene* package = scene->GetLoadablePreloadPackage()) {
        package->Preload(0.0f, 0, false, true, false);
        if (HandleObjectCache* cache = HandleObjectCache::Get())
            cache->UnloadUnused(EngineFrameCounters::GetFrameNumber() - frameBefore, true);
    }
    // Each completed open begins a preload batch: what the scenes before it preloaded may go.
    EngineFrameCounters::AdvancePreloadBatch();
}

void Scene::PrepareAdd(bool callCallbacks, bool stepByStep, const SceneScript& script) {
    mbCallCallbacks = callCallbacks;
    mbStepByStep = stepByStep;
    mbSetupPending = false;
    mAddScript = script;
    if (mbActive)
        return;
    CreateAgents();
    if (!stepByStep)
        FinishOpen();
}

void Scene::FinishAdd() {
    if (!mAddScript.IsEmpty()) {
        const SceneScript script = mAddScript;
        mAddScript = SceneScript();
        script.Run();
    }
    Handle<Scene> handle;
    GetHandle(handle);
    CallWithSceneHandle("EngineOnSceneAddFinished", handle);
}

void Scene::CompleteStepAdd() {
    if (mbActive || !Contains(SceneListsOf().mStepAdd, this))
        return;
    while (mStepState != eStep_OpenDone)
        OpenStep();
    FinishOpen();
    FinishAdd();
}

// ---- Removal ----

void Scene::Remove() {
    const bool wasInGame = mbActive || Contains(SceneListsOf().mStepAdd, this) || Contains(SceneListsOf().mStepRemove, this);
    mbRemoving = true;
    mCameraChangeCallbacks.clear();
    mMeshes.clear();
    PlaybackController::ProcessPendingAll();
    // The sound banks recorded for the scene are forgotten; a scene object that never joined the
    // game (a copy, a loaded resource not opened) leaves the live scene's banks alone.
    if (wasInGame)
        if (const SceneAudioHooks& hooks = SceneAudioHooks::Get(); hooks.mpResetSceneBanks != nullptr)
            hooks.mpResetSceneBanks(Symbol(mName));
    if (mbActive)
        UnlockReferencedScenes();
    DetachAllReferenceProps();
    ProcessAgentDeletions();
    mpSceneAgent = nullptr;
    // A step-by-step open or close in progress: its agents all have records.
    mIncrementalAgents.clear();
    for (AgentInfo* info = mAgentList.GetFirst(); info != nullptr;) {
        AgentInfo* next = info->mpNext;
        if (info->mpAgent) {
            DestroyRecordAgent(info);
            if (info->IsTransient()) {
                UnlinkAgentInfo(info);
                delete info;
            }
        }
        info = next;
    }
    PropertySet::FlushPendingCallbacks();
    DestroyEffectsData();
    DestroyLightingData();
    LeaveSceneList();
    Erase(SceneListsOf().mStepAdd, this);
    Erase(SceneListsOf().mStepRemove, this);
    DestroyCameraLayers();
    DeleteLightGroups();
    if (mbActive && mpHandleInfo != nullptr) {
        mpHandleInfo->ModifyLockCount(-1);
        mpHandleInfo->ModifyRefCount(-1);
    }
    mbActive = false;
    mbStepByStep = false;
}

namespace {

std::vector<void (*)()>& SceneRemoveAllHooks() {
    static std::vector<void (*)()> sHooks;
    return sHooks;
}

}  // namespace

void Scene::AddRemoveAllHook(void (*hook)()) {
    std::vector<void (*)()>& hooks = SceneRemoveAllHooks();
    if (hook != nullptr && std::find(hooks.begin(), hooks.end(), hook) == hooks.end())
        hooks.push_back(hook);
}

void Scene::RemoveAll() {
    for (void (*hook)() : std::vector<void (*)()>(SceneRemoveAllHooks()))
        hook();
    std::vector<Scene*>& scenes = SceneListsOf().mScenes;
    while (!scenes.empty())
        scenes.front()->Remove();
}
