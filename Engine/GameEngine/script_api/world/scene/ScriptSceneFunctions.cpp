#include "script_api/world/scene/ScriptSceneFunctions.h"

#include <vector>

#include <lua.hpp>

#include "core/console/ConsoleBase.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "render/effects/K3EffectPreloadPack.h"
#include "render/lighting/modules/SceneLightingData.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/propertyset/PropertySet.h"
#include "resource/handles/AsyncLoadManager.h"
#include "resource/queued/MTQACondition.h"
#include "resource/queued/MTQueuedAction.h"
#include "resource/queued/MTQueuedActionQueue.h"
#include "resource/types/PreloadPackage.h"
#include "scene/world/Agent.h"
#include "scene/world/Camera.h"
#include "scene/world/contents/CameraLayer.h"
#include "scene/world/LocationInfo.h"
#include "scene/base/Node.h"
#include "scene/world/Scene.h"
#include "scene/modules/Selectable.h"
#include "scene/walk/WalkBoxes.h"
#include "script/runtime/ScriptManager.h"
#include "script_api/world/arguments/ScriptWorldArguments.h"

KV_SCRIPT_LIBRARY(gScriptLibrary_Scenes, nullptr);

namespace {

constexpr const char* kSceneScriptError = "ScriptError";

// The scene file name of argument `index` (".scene" added when it has no extension); empty
// (reported) when the argument is no name.
String SceneFileArgument(lua_State* L, int index, const char* function) {
    if (lua_type(L, index) == LUA_TSTRING)
        return ScriptWorldArguments::ToSceneFileName(String(lua_tostring(L, index)));
    if (ScriptManager::IsSymbol(L, index))
        return ScriptWorldArguments::ToSceneFileName(String(ScriptManager::ToSymbol(L, index).AsCString()));
    ScriptManager::Report(kSceneScriptError, "%s: scene name expected, got %s\n", function, luaL_typename(L, index));
    return String();
}

// The script a scene open or add runs: argument `scriptIndex` (a function name or a chunk),
// with the string at `scriptIndex` + 1 as the function's one argument; by default the
// function named like the scene.
SceneScript SceneScriptArguments(lua_State* L, const String& fileName, int scriptIndex) {
    if (lua_type(L, scriptIndex) != LUA_TSTRING)
        return SceneScript::ForScene(fileName);
    const String text(lua_tostring(L, scriptIndex));
    if (lua_type(L, scriptIndex + 1) == LUA_TSTRING) {
        const String argument(lua_tostring(L, scriptIndex + 1));
        return SceneScript::FromText(text, &argument);
    }
    return SceneScript::FromText(text, nullptr);
}

// The name of a scene file without its extension.
Symbol SceneNameSymbol(const String& fileName) {
    const size_t dot = fileName.find_last_of('.');
    return Symbol(dot == String::npos ? fileName : fileName.substr(0, dot));
}

void PushScene(lua_State* L, Scene* scene) {
    Handle<Scene> handle;
    if (scene != nullptr)
        scene->GetHandle(handle);
    if (handle.GetHandleObjectInfo() == nullptr) {
        lua_pushnil(L);
        return;
    }
    ScriptManager::PushHandle(L, handle);
}

bool ReadBoolField(lua_State* L, int table, const char* key, bool fallback) {
    lua_getfield(L, table, key);
    const bool value = lua_isboolean(L, -1) ? lua_toboolean(L, -1) != 0 : fallback;
    lua_pop(L, 1);
    return value;
}

int luaSceneOpen(lua_State* L) {
    const String fileName = SceneFileArgument(L, 1, "SceneOpen");
    if (fileName.empty()) {
        lua_settop(L, 0);
        return 0;
    }
    const SceneScript script = SceneScriptArguments(L, fileName, 2);
    lua_settop(L, 0);
    Scene::CallPreOpenCallback(fileName);
    Scene::RequestOpen(ResourceAddress(fileName), script, Scene::kDefaultAgentPriority);
    return 0;
}

int luaSceneAdd(lua_State* L) {
    const String fileName = SceneFileArgument(L, 1, "SceneAdd");
    if (!fileName.empty()) {
        const SceneScript script = SceneScriptArguments(L, fileName, 2);
        Scene::RequestAdd(ResourceAddress(fileName), script, Scene::kDefaultAgentPriority, true, false);
    }
    lua_settop(L, 0);
    return 0;
}

// SceneAddWithOptions(name, {agentPriority = n, callCallbacks = bool, async = bool})
int luaSceneAddWithOptions(lua_State* L) {
    const String fileName = SceneFileArgument(L, 1, "SceneAddWithOptions");
    if (!fileName.empty()) {
        int32_t priority = Scene::kDefaultAgentPriority;
        bool callCallbacks = true;
        bool async = false;
        if (lua_istable(L, 2)) {
            lua_getfield(L, 2, "agentPriority");
            if (lua_isnumber(L, -1) && lua_tonumber(L, -1) >= 0)
                priority = static_cast<int32_t>(lua_tonumber(L, -1));
            lua_pop(L, 1);
            callCallbacks = ReadBoolField(L, 2, "callCallbacks", true);
            async = ReadBoolField(L, 2, "async", false);
        }
        Scene::RequestAdd(ResourceAddress(fileName), SceneScript::ForScene(fileName), priority, callCallbacks, async);
    }
    lua_settop(L, 0);
    return 0;
}

int luaSceneCallOnAgentSetupCallbacks(lua_State* L) {
    Scene* scene = ScriptWorldArguments::ToScene(L, 1);
    lua_settop(L, 0);
    if (scene != nullptr)
        scene->CallAgentSetupCallbacks();
    return 0;
}

// SceneSetAgentPriorities({[scene] = priority, ...})
int luaSceneSetAgentPriorities(lua_State* L) {
    if (!lua_istable(L, 1)) {
        ScriptManager::Report(kSceneScriptError, "SceneSetAgentPriorities: table expected\n");
        lua_settop(L, 0);
        return 0;
    }
    bool changed = false;
    lua_pushnil(L);
    while (lua_next(L, 1) != 0) {
        Scene* scene = ScriptWorldArguments::ToScene(L, -2);
        if (scene != nullptr && lua_isnumber(L, -1)) {
            const auto priority = static_cast<int32_t>(lua_tonumber(L, -1));
            if (priority >= 0 && priority != scene->mAgentPriority) {
                scene->CompleteStepAdd();
                scene->mAgentPriority = priority;
                changed = true;
            }
        }
        lua_pop(L, 1);
    }
    lua_settop(L, 0);
    if (changed)
        Agent::RebuildAgentSet();
    return 0;
}

int luaSceneGetAgentPriority(lua_State* L) {
    Scene* scene = ScriptWorldArguments::ToScene(L, 1);
    lua_settop(L, 0);
    if (scene == nullptr)
        lua_pushnil(L);
    else
        lua_pushnumber(L, static_cast<lua_Number>(scene->mAgentPriority));
    return 1;
}

int RemoveScene(lua_State* L, bool stepByStep, const char* function) {
    const String fileName = SceneFileArgument(L, 1, function);
    lua_settop(L, 0);
    if (!fileName.empty())
        Scene::RequestRemove(SceneNameSymbol(fileName), stepByStep);
    return 0;
}

int luaSceneRemove(lua_State* L) {
    if (lua_istable(L, 1)) {
        Scene* scene = ScriptWorldArguments::ToScene(L, 1);
        lua_settop(L, 0);
        if (scene != nullptr)
            Scene::RequestRemove(Symbol(scene->GetName()), false);
        return 0;
    }
    return RemoveScene(L, false, "SceneRemove");
}

int luaSceneRemoveAsync(lua_State* L) {
    return RemoveScene(L, true, "SceneRemoveAsync");
}

int luaSceneRemoveAll(lua_State* L) {
    lua_settop(L, 0);
    for (Scene* scene : Scene::GetSceneList())
        Scene::RequestRemove(Symbol(scene->GetName()), false);
    return 0;
}

int luaSceneHide(lua_State* L) {
    Scene* scene = ScriptWorldArguments::ToScene(L, 1);
    const bool hidden = lua_gettop(L) < 2 || lua_toboolean(L, 2) != 0;
    lua_settop(L, 0);
    if (scene != nullptr)
        scene->SetHidden(hidden);
    return 0;
}

int luaSceneIsHidden(lua_State* L) {
    Scene* scene = ScriptWorldArguments::ToScene(L, 1);
    lua_settop(L, 0);
    lua_pushboolean(L, scene != nullptr && scene->mbHidden);
    return 1;
}

int luaSceneGetSceneAgent(lua_State* L) {
    Scene* scene = ScriptWorldArguments::ToScene(L, 1);
    lua_settop(L, 0);
    Ptr<Agent> agent = scene != nullptr ? scene->GetSceneAgent() : nullptr;
    if (agent)
        agent->PushScriptObject(L);
    else
        lua_pushnil(L);
    return 1;
}

int luaSceneFind(lua_State* L) {
    Scene* scene = ScriptWorldArguments::ToScene(L, 1);
    lua_settop(L, 0);
    PushScene(L, scene != nullptr && scene->mbActive ? scene : nullptr);
    return 1;
}

int luaSceneIsActive(lua_State* L) {
    Scene* scene = ScriptWorldArguments::ToScene(L, 1);
    lua_settop(L, 0);
    lua_pushboolean(L, scene != nullptr && scene->mbActive);
    return 1;
}

int luaSceneIsActiveByName(lua_State* L) {
    String name;
    if (lua_type(L, 1) == LUA_TSTRING)
        name = String(lua_tostring(L, 1));
    lua_settop(L, 0);
    lua_pushboolean(L, !name.empty() && Scene::IsActiveByName(SceneNameSymbol(name)));
    return 1;
}

int luaSceneGetBottomScene(lua_State* L) {
    lua_settop(L, 0);
    PushScene(L, Scene::GetBottomScene().Get());
    return 1;
}

// DbgSceneDumpLightInfo(): the light dump of the bottom scene's lighting data.
int luaDbgSceneDumpLightInfo(lua_State* L) {
    lua_settop(L, 0);
    Scene* scene = Scene::GetBottomScene().Get();
    if (SceneLightingData* lighting = scene != nullptr ? scene->GetLightingData() : nullptr)
        lighting->DumpLightInfo();
    return 0;
}

int luaSceneGetActiveSceneNames(lua_State* L) {
    lua_settop(L, 0);
    lua_newtable(L);
    int index = 1;
    for (Scene* scene : Scene::GetSceneList()) {
        lua_pushstring(L, scene->GetName().c_str());
        lua_rawseti(L, -2, index++);
    }
    return 1;
}

// A list of the scene's records (argument 1) made by `push`, which pushes one value for a
// record or answers false to skip it.
template <class Push>
int PushRecordList(lua_State* L, Push push) {
    Scene* scene = ScriptWorldArguments::ToScene(L, 1);
    lua_settop(L, 0);
    lua_newtable(L);
    if (scene == nullptr)
        return 1;
    int index = 1;
    for (Scene::AgentInfo* info = scene->mAgentList.GetFirst(); info != nullptr; info = info->mpNext) {
        if (push(info))
            lua_rawseti(L, -2, index++);
    }
    return 1;
}

int luaSceneGetAgents(lua_State* L) {
    return PushRecordList(L, [L](Scene::AgentInfo* info) {
        if (!info->mpAgent)
            return false;
        info->mpAgent->PushScriptObject(L);
        return true;
    });
}

int luaSceneGetAgentNames(lua_State* L) {
    return PushRecordList(L, [L](Scene::AgentInfo* info) {
        lua_pushstring(L, info->mAgentName.c_str());
        return true;
    });
}

int luaSceneAddReference(lua_State* L) {
    Scene* scene = ScriptWorldArguments::ToScene(L, 1);
    Scene* referenced = ScriptWorldArguments::ToScene(L, 2);
    lua_settop(L, 0);
    if (scene == nullptr || referenced == nullptr) {
        ScriptManager::Report(kSceneScriptError, "SceneAddReference: two scenes expected\n");
        return 0;
    }
    Handle<Scene> handle;
    referenced->GetHandle(handle);
    scene->AddReferencedScene(handle);
    Agent::SetupPendingAgents();
    return 0;
}

int luaSceneSetAsyncAddSpeed(lua_State* L) {
    if (lua_isnumber(L, 1))
        Scene::SetAsyncAddSpeed(static_cast<float>(lua_tonumber(L, 1)));
    lua_settop(L, 0);
    return 0;
}

int luaSceneSetAsyncRemoveSpeed(lua_State* L) {
    if (lua_isnumber(L, 1))
        Scene::SetAsyncRemoveSpeed(static_cast<float>(lua_tonumber(L, 1)));
    lua_settop(L, 0);
    return 0;
}

constexpr Symbol kSceneLocationInfoKey{"Scene: Location Info"};
constexpr Symbol kSceneStartVisibilityKey{"Scene: Start Visibility"};

// The agent record named by argument `index`: a name, or a script object of an agent.
Scene::AgentInfo* SceneRecordArgument(lua_State* L, Scene* scene, int index) {
    if (scene == nullptr)
        return nullptr;
    if (lua_type(L, index) == LUA_TSTRING)
        return scene->FindAgentInfo(Symbol(lua_tostring(L, index)));
    Agent* agent = ScriptManager::GetAgent(L, index);
    return agent != nullptr ? scene->FindAgentInfo(Symbol(agent->GetName())) : nullptr;
}

// The record's location (own or inherited); no attachment and the identity when absent.
LocationInfo SceneRecordLocation(Scene::AgentInfo* info) {
    const LocationInfo* stored = info->mAgentSceneProps.GetKeyValue<LocationInfo>(kSceneLocationInfoKey, true);
    return stored != nullptr ? *stored : LocationInfo();
}

void PushAgentOrNil(lua_State* L, Agent* agent) {
    if (agent != nullptr)
        agent->PushScriptObject(L);
    else
        lua_pushnil(L);
}

float SceneNumber(lua_State* L, int index) {
    return lua_isnumber(L, index) ? static_cast<float>(lua_tonumber(L, index)) : 0.0f;
}

// SceneCaptureAgentInfo(scene, agent, which): 1 location, 2 visibility, anything else both.
int luaSceneCaptureAgentInfo(lua_State* L) {
    Scene* scene = ScriptWorldArguments::ToScene(L, 1);
    Agent* agent = ScriptManager::GetAgent(L, 2);
    int which = 3;
    if (lua_isnumber(L, 3)) {
        const auto truncated = static_cast<int>(lua_tonumber(L, 3));
        which = truncated == 1 || truncated == 2 ? truncated : 3;
    }
    lua_settop(L, 0);
    Scene::AgentInfo* info = scene != nullptr && agent != nullptr ? scene->FindAgentInfo(Symbol(agent->GetName())) : nullptr;
    if (info == nullptr || agent->GetNode() == nullptr)
        return 0;
    if ((which & 1) != 0) {
        LocationInfo location = SceneRecordLocation(info);
        location.mInitialLocalTransform = agent->GetNode()->GetLocalTransform();
        info->mAgentSceneProps.SetKeyValue(kSceneLocationInfoKey, location);
    }
    if ((which & 2) != 0)
        info->mAgentSceneProps.SetKeyValue(kSceneStartVisibilityKey, !agent->IsHidden());
    return 0;
}

// Start-position edits keep the rest of the record's location value.
template <class Edit>
int EditRecordLocation(lua_State* L, Edit edit) {
    Scene* scene = ScriptWorldArguments::ToScene(L, 1);
    Scene::AgentInfo* info = lua_type(L, 2) == LUA_TSTRING && scene != nullptr
                                 ? scene->FindAgentInfo(Symbol(lua_tostring(L, 2)))
                                 : nullptr;
    const float numbers[4] = {SceneNumber(L, 3), SceneNumber(L, 4), SceneNumber(L, 5), SceneNumber(L, 6)};
    lua_settop(L, 0);
    if (info == nullptr)
        return 0;
    LocationInfo location = SceneRecordLocation(info);
    edit(location.mInitialLocalTransform, numbers);
    info->mAgentSceneProps.SetKeyValue(kSceneLocationInfoKey, location);
    return 0;
}

int luaSceneSetAgentStartPosition(lua_State* L) {
    return EditRecordLocation(L, [](Transform& transform, const float* n) { transform.mTrans = Vector3(n[0], n[1], n[2]); });
}

// The four numbers are stored as given, not normalised.
int luaSceneSetAgentStartQuaternion(lua_State* L) {
    return EditRecordLocation(L, [](Transform& transform, const float* n) { transform.mRot = Quaternion(n[0], n[1], n[2], n[3]); });
}

// Writes a key of the scene's own agent's property set; nothing without that agent.
template <class T>
void SetSceneAgentKey(Scene* scene, const char* key, const T& value) {
    Ptr<Agent> agent = scene != nullptr ? scene->GetSceneAgent() : nullptr;
    PropertySet* props = agent ? agent->GetAgentProperties() : nullptr;
    if (props != nullptr)
        props->SetKeyValue(Symbol(key), value);
}

int luaSceneSetWalkBoxes(lua_State* L) {
    Scene* scene = ScriptWorldArguments::ToScene(L, 1);
    Handle<WalkBoxes> walkBoxes = ScriptWorldArguments::ToResourceHandle<WalkBoxes>(L, 2);
    lua_settop(L, 0);
    if (walkBoxes.GetObject() != nullptr)
        SetSceneAgentKey(scene, "Walk Boxes", walkBoxes);
    return 0;
}

int luaSceneGetCamera(lua_State* L) {
    Scene* scene = ScriptWorldArguments::ToScene(L, 1);
    lua_settop(L, 0);
    Camera* camera = scene != nullptr ? scene->GetActiveCamera() : nullptr;
    PushAgentOrNil(L, camera != nullptr ? camera->GetAgent() : nullptr);
    return 1;
}

// The camera on top of the scene's own (base) layer, whatever layers are above it.
int luaSceneGetSceneCamera(lua_State* L) {
    Scene* scene = ScriptWorldArguments::ToScene(L, 1);
    lua_settop(L, 0);
    CameraLayer* base = scene != nullptr ? scene->GetBaseCameraLayer() : nullptr;
    Camera* camera = base != nullptr ? base->GetTopCamera() : nullptr;
    PushAgentOrNil(L, camera != nullptr ? camera->GetAgent() : nullptr);
    return 1;
}

// SceneGetReferencedScene(scene, index = 0): nil outside 0 to count - 1.
int luaSceneGetReferencedScene(lua_State* L) {
    Scene* scene = ScriptWorldArguments::ToScene(L, 1);
    const lua_Number index = lua_isnumber(L, 2) ? lua_tonumber(L, 2) : 0.0;
    lua_settop(L, 0);
    if (scene == nullptr || !(index >= 0.0 && index < scene->mReferencedScenes.GetSize())) {
        lua_pushnil(L);
        return 1;
    }
    PushScene(L, scene->mReferencedScenes[static_cast<int>(index)].GetObject());
    return 1;
}

int luaSceneGetAgentSceneProps(lua_State* L) {
    Scene* scene = ScriptWorldArguments::ToScene(L, 1);
    Scene::AgentInfo* info = SceneRecordArgument(L, scene, 2);
    lua_settop(L, 0);
    if (info == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    ScriptManager::PushValue(L, &info->mAgentSceneProps, GetTypeDescription<PropertySet>());
    return 1;
}

// The names of the record set's direct parents, as separate results.
int luaSceneGetAgentScenePropNames(lua_State* L) {
    Scene* scene = ScriptWorldArguments::ToScene(L, 1);
    Scene::AgentInfo* info = SceneRecordArgument(L, scene, 2);
    lua_settop(L, 0);
    if (info == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    // The parents' set goes before the stack overflow is raised: a Lua error unwinds no C++
    // objects. The room asked for covers each push's own scratch slots too.
    bool roomy = true;
    {
        Set<Handle<PropertySet>> parents;
        info->mAgentSceneProps.GetParents(parents, false);
        roomy = lua_checkstack(L, static_cast<int>(parents.size()) + 2) != 0;
        if (roomy)
            for (const Handle<PropertySet>& parent : parents)
                ScriptManager::PushSymbol(L, parent.GetObjectName());
    }
    if (!roomy)
        return luaL_error(L, "stack overflow (SceneGetAgentScenePropNames)");
    return lua_gettop(L);
}

int luaSceneSetRenderPriority(lua_State* L) {
    Scene* scene = ScriptWorldArguments::ToScene(L, 1);
    const auto priority = static_cast<int32_t>(SceneNumber(L, 2));
    lua_settop(L, 0);
    SetSceneAgentKey(scene, "Scene Render Priority", priority);
    return 0;
}

// SceneAddOnCameraChangeCallback(scene, name): called with the new camera agent's name.
int luaSceneAddOnCameraChangeCallback(lua_State* L) {
    Scene* scene = ScriptWorldArguments::ToScene(L, 1);
    const bool named = lua_type(L, 2) == LUA_TSTRING;
    const String name = named ? String(lua_tostring(L, 2)) : String();
    if (scene == nullptr || !named)
        ScriptManager::Report(kSceneScriptError, "SceneAddOnCameraChangeCallback: scene and function name expected\n");
    lua_settop(L, 0);
    if (scene != nullptr && named)
        scene->mCameraChangeCallbacks.push_back(name);
    return 0;
}

int luaSceneGetAgentAttachAgent(lua_State* L) {
    Scene* scene = ScriptWorldArguments::ToScene(L, 1);
    Scene::AgentInfo* info = lua_type(L, 2) == LUA_TSTRING && scene != nullptr
                                 ? scene->FindAgentInfo(Symbol(lua_tostring(L, 2)))
                                 : nullptr;
    lua_settop(L, 0);
    const String attachment = info != nullptr ? SceneRecordLocation(info).mAttachmentAgent : String();
    Ptr<Agent> agent = attachment.empty() ? nullptr : Agent::FindAgent(Symbol(attachment));
    PushAgentOrNil(L, agent.Get());
    return 1;
}

// Nothing to prepare here: scenes make their render data as they are drawn.
int luaScenePrepareToRender(lua_State* L) {
    lua_settop(L, 0);
    return 0;
}

// Preloads the resources listed in the scene's preload package; false without a scene or a
// package that loads.
bool PreloadScenePackageNow(Scene* scene, float timeOffset, int32_t keepCount, bool immediate) {
    // The effects the scene's preload pack recorded are asked of the effect cache with its
    // resources ("<scene>.k3fxpreloadpack"; none while auto-recording is on).
    if (scene != nullptr)
        K3EffectPreloadPack::PreloadForScene(scene->GetName(), timeOffset);
    PreloadPackage::RuntimeDataScene* package = scene != nullptr ? scene->mhPreloadData.GetObject() : nullptr;
    if (package == nullptr)
        return false;
    package->Preload(timeOffset, keepCount - 1, false, immediate, false);
    return true;
}

// Waits on the conditional queue for a scene and its preload package to finish loading, then
// preloads the package's resources.
class PreloadSceneAsQueuedAction final : public MTQueuedAction {
public:
    PreloadSceneAsQueuedAction(const Handle<Scene>& scene, const String& fileName, float timeOffset, int32_t keepCount)
        : mhScene(scene), mFileName(fileName), mTimeOffset(timeOffset), mKeepCount(keepCount) {}

    void Run() override {
        if (!PreloadScenePackageNow(mhScene.GetObject(), mTimeOffset, mKeepCount, false))
            ConsolePrintf("ScenePreload: no preload package for %s\n", mFileName.c_str());
    }

private:
    Handle<Scene> mhScene;
    String mFileName;
    float mTimeOffset;
    int32_t mKeepCount;
};

// Queues loads of the scene and of its package, and the action that preloads the package.
void QueueScenePreload(const Handle<Scene>& scene, const String& fileName, float timeOffset, int32_t keepCount) {
    AsyncLoadManager* loader = AsyncLoadManager::Get();
    Handle<PreloadPackage::RuntimeDataScene> package;
    package.SetObject(ResourceAddress(fileName + "." + GetTypeDescription<PreloadPackage::RuntimeDataScene>()->mpExt),
                      GetTypeDescription<PreloadPackage::RuntimeDataScene>());
    if (loader != nullptr) {
        loader->LoadAsync(scene, -1, timeOffset, -1.0f, keepCount - 1);
        loader->LoadAsync(package, -1, timeOffset, -1.0f, keepCount - 1);
    }
    Ptr<MTQueuedAction> action(new PreloadSceneAsQueuedAction(scene, fileName, timeOffset, keepCount));
    action->SetCondition(MakeANDCondition(MakeAsyncLoadingOfHandleComplete(scene), MakeAsyncLoadingOfHandleComplete(package)));
    MTQueuedActionQueue::GetConditional().Push(action);
}

// ScenePreload(scene, time offset = 0, keep count = 1, immediate = false): a scene named by
// text is queued unless immediate; otherwise the scene is had at once and its package preloaded.
int luaScenePreload(lua_State* L) {
    const int count = lua_gettop(L);
    const float timeOffset = lua_isnumber(L, 2) ? static_cast<float>(lua_tonumber(L, 2)) : 0.0f;
    const int32_t keepCount = count >= 3 && lua_isnumber(L, 3) ? ScriptManager::ToInt32(L, 3) : 1;
    const bool immediate = count >= 4 && lua_toboolean(L, 4) != 0;
    const bool named = lua_type(L, 1) == LUA_TSTRING || ScriptManager::IsSymbol(L, 1);
    if (named && !immediate) {
        const String fileName = SceneFileArgument(L, 1, "ScenePreload");
        lua_settop(L, 0);
        Handle<Scene> scene;
        scene.SetObject(ResourceAddress(fileName), GetTypeDescription<Scene>());
        ConsolePrintf("ScenePreload: queued %s\n", fileName.c_str());
        QueueScenePreload(scene, fileName, timeOffset, keepCount);
        return 0;
    }
    Scene* scene = ScriptWorldArguments::ToScene(L, 1);
    if (scene == nullptr)
        ScriptManager::Report(kSceneScriptError, "ScenePreload: scene expected, got %s\n", luaL_typename(L, 1));
    lua_settop(L, 0);
    if (scene != nullptr) {
        ConsolePrintf("ScenePreload: %s\n", scene->GetName().c_str());
        if (!PreloadScenePackageNow(scene, timeOffset, keepCount, immediate))
            ConsolePrintf("ScenePreload: no preload package for %s\n", scene->GetName().c_str());
    }
    return 0;
}

// SceneSetSkipRenderResroucesDuringPreload(skip): preloads that are not immediate leave out
// render resources while set. The name is the script's own spelling.
int luaSceneSetSkipRenderResroucesDuringPreload(lua_State* L) {
    const bool skip = lua_toboolean(L, 1) != 0;
    lua_settop(L, 0);
    PreloadPackage::RuntimeDataScene::SetSkipRenderResources(skip);
    ConsolePrintf("SceneSetSkipRenderResroucesDuringPreload: %s\n", skip ? "true" : "false");
    return 0;
}

// The agents of the scene's game-selectable modules, in the order of the module list, that
// pass `keep`; an empty table without a scene.
template <class Keep>
int PushSelectableAgents(lua_State* L, Scene* scene, Keep keep) {
    lua_settop(L, 0);
    lua_newtable(L);
    if (scene == nullptr)
        return 1;
    int index = 1;
    for (Selectable* module = Selectable::GetFirst(); module != nullptr; module = module->GetNext()) {
        Agent* agent = module->GetAgent();
        if (agent == nullptr || !module->IsGameSelectable() || agent->GetScene() != scene || !keep(*module, *agent))
            continue;
        agent->PushScriptObject(L);
        lua_rawseti(L, -2, index++);
    }
    return 1;
}

// SceneGetSelectableAgents(scene): the scene's game-selectable agents.
int luaSceneGetSelectableAgents(lua_State* L) {
    Scene* scene = ScriptWorldArguments::ToScene(L, 1);
    return PushSelectableAgents(L, scene, [](const Selectable&, const Agent&) { return true; });
}

// SceneGetSelectableAgentsInCamera(scene, camera agent): those of them that are shown and
// whose selection box the camera of the camera agent sees.
int luaSceneGetSelectableAgentsInCamera(lua_State* L) {
    Scene* scene = ScriptWorldArguments::ToScene(L, 1);
    Agent* eye = ScriptManager::GetAgent(L, 2);
    Camera* camera = eye != nullptr ? eye->GetNode()->GetObjData<Camera>(Symbol()) : nullptr;
    if (camera == nullptr)
        scene = nullptr;
    return PushSelectableAgents(L, scene, [camera](const Selectable& module, const Agent& agent) {
        if (agent.IsHidden())
            return false;
        const BoundingBox& box = module.GetBoundingBox();
        return camera->IsBoxVisible(box.mMin, box.mMax, agent.GetWorldTransform(), Vector3(1.0f, 1.0f, 1.0f));
    });
}

// SceneAddAgent(scene, name, property set): a record of that name inheriting the set, at the
// origin; the agent itself is not created.
int luaSceneAddAgent(lua_State* L) {
    Scene* scene = ScriptWorldArguments::ToScene(L, 1);
    const String name = lua_type(L, 2) == LUA_TSTRING ? String(lua_tostring(L, 2)) : String();
    Handle<PropertySet> properties = ScriptWorldArguments::ToResourceHandle<PropertySet>(L, 3);
    lua_settop(L, 0);
    if (scene == nullptr || name.empty() || properties.GetObject() == nullptr) {
        ScriptManager::Report(kSceneScriptError, "SceneAddAgent: scene, agent name and property set expected\n");
        return 0;
    }
    scene->CreateAgentInfoDefault(name, properties);
    return 0;
}

// Every created agent takes its record's location and start visibility again.
int luaSceneRestoreAllAgents(lua_State* L) {
    Scene* scene = ScriptWorldArguments::ToScene(L, 1);
    lua_settop(L, 0);
    if (scene != nullptr)
        scene->RestoreAllAgentStates(0x3);
    return 0;
}

// SceneDeleteAgent(scene, name): the record goes, with its agent when created.
int luaSceneDeleteAgent(lua_State* L) {
    Scene* scene = ScriptWorldArguments::ToScene(L, 1);
    const bool named = lua_type(L, 2) == LUA_TSTRING;
    const Symbol name = named ? Symbol(lua_tostring(L, 2)) : Symbol();
    lua_settop(L, 0);
    if (scene == nullptr || !named)
        ScriptManager::Report(kSceneScriptError, "SceneDeleteAgent: scene and agent name expected\n");
    else
        scene->DeleteAgentInfo(name);
    return 0;
}

}  // namespace

KV_SCRIPT_FUNCTION(gScriptLibrary_Scenes, "SceneOpen", luaSceneOpen);
KV_SCRIPT_FUNCTION(gScriptLibrary_Scenes, "SceneAdd", luaSceneAdd);
KV_SCRIPT_FUNCTION(gScriptLibrary_Scenes, "SceneAddWithOptions", luaSceneAddWithOptions);
KV_SCRIPT_FUNCTION(gScriptLibrary_Scenes, "SceneCallOnAgentSetupCallbacks", luaSceneCallOnAgentSetupCallbacks);
KV_SCRIPT_FUNCTION(gScriptLibrary_Scenes, "SceneSetAgentPriorities", luaSceneSetAgentPriorities);
KV_SCRIPT_FUNCTION(gScriptLibrary_Scenes, "SceneGetAgentPriority", luaSceneGetAgentPriority);
KV_SCRIPT_FUNCTION(gScriptLibrary_Scenes, "SceneRemove", luaSceneRemove);
KV_SCRIPT_FUNCTION(gScriptLibrary_Scenes, "SceneRemoveAsync", luaSceneRemoveAsync);
KV_SCRIPT_FUNCTION(gScriptLibrary_Scenes, "SceneRemoveAll", luaSceneRemoveAll);
KV_SCRIPT_FUNCTION(gScriptLibrary_Scenes, "ScenePrepareToRender", luaScenePrepareToRender);
KV_SCRIPT_FUNCTION(gScriptLibrary_Scenes, "SceneCaptureAgentInfo", luaSceneCaptureAgentInfo);
KV_SCRIPT_FUNCTION(gScriptLibrary_Scenes, "SceneAddReference", luaSceneAddReference);
KV_SCRIPT_FUNCTION(gScriptLibrary_Scenes, "SceneAddAgent", luaSceneAddAgent);
KV_SCRIPT_FUNCTION(gScriptLibrary_Scenes, "SceneSetAgentStartPosition", luaSceneSetAgentStartPosition);
KV_SCRIPT_FUNCTION(gScriptLibrary_Scenes, "SceneSetAgentStartQuaternion", luaSceneSetAgentStartQuaternion);
KV_SCRIPT_FUNCTION(gScriptLibrary_Scenes, "SceneDeleteAgent", luaSceneDeleteAgent);
KV_SCRIPT_FUNCTION(gScriptLibrary_Scenes, "SceneSetWalkBoxes", luaSceneSetWalkBoxes);
KV_SCRIPT_FUNCTION(gScriptLibrary_Scenes, "SceneHide", luaSceneHide);
KV_SCRIPT_FUNCTION(gScriptLibrary_Scenes, "SceneIsHidden", luaSceneIsHidden);
KV_SCRIPT_FUNCTION(gScriptLibrary_Scenes, "SceneGetCamera", luaSceneGetCamera);
KV_SCRIPT_FUNCTION(gScriptLibrary_Scenes, "SceneGetSceneCamera", luaSceneGetSceneCamera);
KV_SCRIPT_FUNCTION(gScriptLibrary_Scenes, "SceneGetReferencedScene", luaSceneGetReferencedScene);
KV_SCRIPT_FUNCTION(gScriptLibrary_Scenes, "SceneGetSceneAgent", luaSceneGetSceneAgent);
KV_SCRIPT_FUNCTION(gScriptLibrary_Scenes, "SceneFind", luaSceneFind);
KV_SCRIPT_FUNCTION(gScriptLibrary_Scenes, "SceneIsActive", luaSceneIsActive);
KV_SCRIPT_FUNCTION(gScriptLibrary_Scenes, "SceneIsActiveByName", luaSceneIsActiveByName);
KV_SCRIPT_FUNCTION(gScriptLibrary_Scenes, "SceneGetAgentSceneProps", luaSceneGetAgentSceneProps);
KV_SCRIPT_FUNCTION(gScriptLibrary_Scenes, "SceneGetAgentScenePropNames", luaSceneGetAgentScenePropNames);
KV_SCRIPT_FUNCTION(gScriptLibrary_Scenes, "SceneGetBottomScene", luaSceneGetBottomScene);
KV_SCRIPT_FUNCTION(gScriptLibrary_Scenes, "SceneGetActiveSceneNames", luaSceneGetActiveSceneNames);
KV_SCRIPT_FUNCTION(gScriptLibrary_Scenes, "SceneSetRenderPriority", luaSceneSetRenderPriority);
KV_SCRIPT_FUNCTION(gScriptLibrary_Scenes, "SceneRestoreAllAgents", luaSceneRestoreAllAgents);
KV_SCRIPT_FUNCTION(gScriptLibrary_Scenes, "SceneGetAgentNames", luaSceneGetAgentNames);
KV_SCRIPT_FUNCTION(gScriptLibrary_Scenes, "SceneGetAgents", luaSceneGetAgents);
KV_SCRIPT_FUNCTION(gScriptLibrary_Scenes, "SceneGetSelectableAgents", luaSceneGetSelectableAgents);
KV_SCRIPT_FUNCTION(gScriptLibrary_Scenes, "SceneGetSelectableAgentsInCamera", luaSceneGetSelectableAgentsInCamera);
KV_SCRIPT_FUNCTION(gScriptLibrary_Scenes, "SceneAddOnCameraChangeCallback", luaSceneAddOnCameraChangeCallback);
KV_SCRIPT_FUNCTION(gScriptLibrary_Scenes, "SceneSetSkipRenderResroucesDuringPreload",
                   luaSceneSetSkipRenderResroucesDuringPreload);
KV_SCRIPT_FUNCTION(gScriptLibrary_Scenes, "ScenePreload", luaScenePreload);
KV_SCRIPT_FUNCTION(gScriptLibrary_Scenes, "SceneGetAgentAttachAgent", luaSceneGetAgentAttachAgent);
KV_SCRIPT_FUNCTION(gScriptLibrary_Scenes, "DbgSceneDumpLightInfo", luaDbgSceneDumpLightInfo);
KV_SCRIPT_FUNCTION(gScriptLibrary_Scenes, "SceneSetAsyncAddSpeed", luaSceneSetAsyncAddSpeed);
KV_SCRIPT_FUNCTION(gScriptLibrary_Scenes, "SceneSetAsyncRemoveSpeed", luaSceneSetAsyncRemoveSpeed);
