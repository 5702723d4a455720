#include "script_api/world/scene/ScriptSceneFunctions.h"

#include <set>
#include <string>
#include <vector>

#include <lua.hpp>

#include "core/console/ConsoleBase.h"
#include "core/text/SymbolTable.h"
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

/// Scenes are the places of the game: a scene file holds the records of its agents and the
/// settings of the place. `SceneOpen` replaces every open scene with one, `SceneAdd` opens one
/// beside the others (a menu, an inventory), `SceneRemove` closes one; all three happen on the
/// next frame, and the global functions `EngineOnScenePreOpen`, `EngineOnSceneOpenFinished` and
/// `EngineOnSceneAddFinished` hear of them. A scene argument is its name (".scene" may be left
/// off), the scene handle that `AgentGetScene` and `SceneGetBottomScene` return, or an agent
/// (its scene).
KV_SCRIPT_LIBRARY(gScriptLibrary_Scenes, nullptr);

namespace {

constexpr const char* kSceneScriptError = "ScriptError";

// The scene file name of argument `index` (".scene" added when it has no extension); empty
// (reported) when the argument is no name.
String SceneFileArgument(lua_State* L, int index, const char* function) {
    if (lua_type(L, index) == LUA_TSTRING)
        return ScriptWorldArguments::ToSceneFileName(String(lua_tostring(L, index)));
    if (ScriptManager::IsSymbol(L, index))
        return ScriptWorldArguments::ToSceneFileName(SymbolTable::NameOf(ScriptManager::ToSymbol(L, index)));
    ScriptManager::Report(kSceneScriptError, "%s: scene name expected, got %s\n", function, luaL_typename(L, index));
    return String();
}

// The scene an open, add or remove names: argument `index` with its extension, whatever it is,
// made "scene" (forest.old names forest.scene); empty (reported) when the argument is no name.
String SceneRequestFileName(lua_State* L, int index, const char* function) {
    const String fileName = SceneFileArgument(L, index, function);
    if (fileName.empty())
        return fileName;
    return fileName.substr(0, fileName.find_last_of('.')) + ".scene";
}

// The script a scene open or add runs: argument `scriptIndex` (a function name or a chunk; a
// number counts as its text), with the string at `scriptIndex` + 1 as the function's one
// argument. Given but not text (an explicit nil too), no script runs; left off, an open runs
// the function named like the scene and an add runs nothing.
SceneScript SceneScriptArguments(lua_State* L, const String& fileName, int scriptIndex, bool sceneDefault) {
    if (lua_gettop(L) < scriptIndex)
        return sceneDefault ? SceneScript::ForScene(fileName) : SceneScript();
    if (!lua_isstring(L, scriptIndex))
        return SceneScript();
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
    // Any value but nil and false counts as true; a key left off keeps the default.
    const bool value = lua_isnil(L, -1) ? fallback : lua_toboolean(L, -1) != 0;
    lua_pop(L, 1);
    return value;
}

int luaSceneOpen(lua_State* L) {
    const String fileName = SceneRequestFileName(L, 1, "SceneOpen");
    if (fileName.empty()) {
        lua_settop(L, 0);
        return 0;
    }
    const SceneScript script = SceneScriptArguments(L, fileName, 2, true);
    lua_settop(L, 0);
    Scene::CallPreOpenCallback(fileName);
    Scene::RequestOpen(ResourceAddress(fileName), script, Scene::kDefaultAgentPriority);
    return 0;
}

int luaSceneAdd(lua_State* L) {
    const String fileName = SceneRequestFileName(L, 1, "SceneAdd");
    if (!fileName.empty()) {
        const SceneScript script = SceneScriptArguments(L, fileName, 2, false);
        Scene::RequestAdd(ResourceAddress(fileName), script, Scene::kDefaultAgentPriority, true, false);
    }
    lua_settop(L, 0);
    return 0;
}

// SceneAddWithOptions(name, {agentPriority = n, callCallbacks = bool, async = bool})
int luaSceneAddWithOptions(lua_State* L) {
    const String fileName = SceneRequestFileName(L, 1, "SceneAddWithOptions");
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
        Scene::RequestAdd(ResourceAddress(fileName), SceneScriptArguments(L, fileName, 3, false), priority, callCallbacks, async);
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
    lua_pushinteger(L, scene != nullptr ? scene->mAgentPriority : 0);
    return 1;
}

int RemoveScene(lua_State* L, bool stepByStep, const char* function) {
    const String fileName = SceneRequestFileName(L, 1, function);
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

// SceneRemoveAll(...): every scene goes within the call (running dialogs are stopped first);
// gives back its arguments.
int luaSceneRemoveAll(lua_State* L) {
    Scene::RemoveAll();
    return lua_gettop(L);
}

int luaSceneHide(lua_State* L) {
    Scene* scene = ScriptWorldArguments::ToScene(L, 1);
    const bool hidden = lua_toboolean(L, 2) != 0;  // no flag reads as false: the scene shows
    lua_settop(L, 0);
    if (scene != nullptr)
        scene->SetHidden(hidden);
    return 0;
}

int luaSceneIsHidden(lua_State* L) {
    Scene* scene = ScriptWorldArguments::ToScene(L, 1);
    lua_settop(L, 0);
    if (scene == nullptr)
        lua_pushnil(L);
    else
        lua_pushboolean(L, scene->mbHidden);
    return 1;
}

int luaSceneGetSceneAgent(lua_State* L) {
    Scene* scene = ScriptWorldArguments::ToScene(L, 1);
    lua_settop(L, 0);
    Ptr<Agent> agent = scene != nullptr ? scene->GetSceneAgent() : nullptr;
    if (agent) {
        agent->PushScriptObject(L);
        return 1;
    }
    if (scene != nullptr)
        ConsolePrintf("SceneGetSceneAgent: the scene %s has no agent of its own\n", scene->GetName().c_str());
    lua_pushnil(L);
    return 1;
}

int luaSceneFind(lua_State* L) {
    Scene* scene = ScriptWorldArguments::ToScene(L, 1);
    lua_settop(L, 0);
    // A named scene that is not open is loaded and given too.
    PushScene(L, scene);
    return 1;
}

// SceneIsActive(scene): a name (string or Symbol) is compared with the open scenes' names
// without loading anything.
int luaSceneIsActive(lua_State* L) {
    if (lua_type(L, 1) == LUA_TSTRING || ScriptManager::IsSymbol(L, 1)) {
        const String fileName = SceneFileArgument(L, 1, "SceneIsActive");
        lua_settop(L, 0);
        lua_pushboolean(L, Scene::IsActiveByName(SceneNameSymbol(fileName)));
        return 1;
    }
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
    // The name as given: "forest.scene" is no open scene's name (SceneIsActive adds and drops
    // the extension).
    lua_pushboolean(L, !name.empty() && Scene::IsActiveByName(Symbol(name)));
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

// SceneGetAgentNames(scene): every record's name, created or not, sorted and once each;
// nothing (reported) without a scene.
int luaSceneGetAgentNames(lua_State* L) {
    Scene* scene = ScriptWorldArguments::ToScene(L, 1);
    lua_settop(L, 0);
    if (scene == nullptr) {
        ScriptManager::Report(kSceneScriptError, "SceneGetAgentNames: scene expected\n");
        return 0;
    }
    std::set<std::string> names;
    for (Scene::AgentInfo* info = scene->mAgentList.GetFirst(); info != nullptr; info = info->mpNext)
        names.insert(info->mAgentName.c_str());
    lua_newtable(L);
    int index = 1;
    for (const std::string& name : names) {
        lua_pushstring(L, name.c_str());
        lua_rawseti(L, -2, index++);
    }
    return 1;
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

// A speed that is not a number counts as 0 (the scene list clamps it to 0 to 0.999999).
int luaSceneSetAsyncAddSpeed(lua_State* L) {
    Scene::SetAsyncAddSpeed(static_cast<float>(lua_tonumber(L, 1)));
    lua_settop(L, 0);
    return 0;
}

int luaSceneSetAsyncRemoveSpeed(lua_State* L) {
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
    CameraLayer* base = scene != nullptr ? scene->GetFirstCameraLayer() : nullptr;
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

/// SceneOpen(name: string, [script: string], [argument: string]) -> nothing
/// Opens the scene on the next frame: every open scene is removed first, then the scene's agents
/// are created and its script runs, then the global `EngineOnSceneOpenFinished(scene)` is called
/// with the scene handle. The global `EngineOnScenePreOpen(fileName)` runs at once, inside this
/// call. The name's extension, whatever it is, becomes ".scene" ("forest" and "forest.old" both
/// open forest.scene). The script is a global function's name (called with `argument` when
/// given; nothing runs when no such function exists), a chunk of Lua when it holds "(" and no
/// argument is given, any other text ("Menu.Open", "menu:Open") called as written with
/// `argument` as its one string, or by default the function named like the scene. A number
/// given as script counts as its text; a script given as nil (or any other value) runs nothing.
/// A later SceneOpen before that frame replaces this one.
/// Bad: a name that is not a string reports "SceneOpen: scene name expected, got <type>" and opens
/// nothing; a scene that cannot be loaded prints "Scene open: '<name>' could not be loaded" on the
/// next frame, after the other scenes are gone.
KV_SCRIPT_FUNCTION(gScriptLibrary_Scenes, "SceneOpen", luaSceneOpen);
/// SceneAdd(name: string, [script: string], [argument: string]) -> nothing
/// Adds the scene beside the open ones on the next frame, with the agent priority 1000: its agents
/// are created, its script runs when one is given (read as for `SceneOpen`, but with no script
/// none runs: there is no default named after the scene), then the global
/// `EngineOnSceneAddFinished(scene)` is called with the scene handle. Adding a scene that is
/// already open runs its script and the callback again without making new agents; the same scene
/// asked for twice before the frame is added once.
/// Bad: a name that is not a string reports "SceneAdd: scene name expected, got <type>" and adds
/// nothing; a scene that cannot be loaded prints "Scene add: '<name>' could not be loaded" on the
/// next frame.
KV_SCRIPT_FUNCTION(gScriptLibrary_Scenes, "SceneAdd", luaSceneAdd);
/// SceneAddWithOptions(name: string, [options: table], [script: string], [argument: string]) -> nothing
/// As `SceneAdd` (its script and argument come after the options), with the fields of
/// `options`: `agentPriority` (a number of 0 or more, default 1000: of two agents with one name
/// the one of the higher-priority scene holds it), `callCallbacks` (default true: run the agent
/// set-up callbacks for its agents) and `async` (default false: true adds the scene step by step
/// over several frames, see `SceneSetAsyncAddSpeed`); the two switches count any value but nil
/// and false as true.
/// Bad: a name that is not a string reports "SceneAddWithOptions: scene name expected, got
/// <type>" and adds nothing; an `agentPriority` that is not a number of 0 or more keeps 1000.
KV_SCRIPT_FUNCTION(gScriptLibrary_Scenes, "SceneAddWithOptions", luaSceneAddWithOptions);
/// SceneCallOnAgentSetupCallbacks(scene: string|resource) -> nothing
/// Runs the agent set-up callbacks (see `EngineAddOnAgentSetupCallback`) for each agent of the
/// scene that has not had them yet, such as the agents of a scene added with `callCallbacks =
/// false`.
/// Bad: a scene that is not found does nothing, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Scenes, "SceneCallOnAgentSetupCallbacks", luaSceneCallOnAgentSetupCallbacks);
/// SceneSetAgentPriorities(priorities: table) -> nothing
/// Sets the agent priority of each scene of the table `{[scene] = priority, ...}` (keys are scene
/// names or handles), then gives every agent name to its agent of the highest-priority scene. A
/// scene still being added step by step is finished first.
/// Bad: a value that is not a table reports "SceneSetAgentPriorities: table expected" and changes
/// nothing; entries whose scene is not found, or whose priority is not a number of 0 or more, are
/// skipped.
KV_SCRIPT_FUNCTION(gScriptLibrary_Scenes, "SceneSetAgentPriorities", luaSceneSetAgentPriorities);
/// SceneGetAgentPriority(scene: string|resource) -> integer
/// The scene's agent priority (1000 unless set): of two agents with the same name, the one of the
/// scene with the higher priority holds it.
/// Bad: a scene that is not found gives 0 quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Scenes, "SceneGetAgentPriority", luaSceneGetAgentPriority);
/// SceneRemove(scene: string|resource) -> nothing
/// Removes the open scene on the next frame, all at once: its agents are destroyed (their destroy
/// callbacks run) and its camera-change callbacks dropped.
/// Bad: a name that is not a string or a scene handle reports "SceneRemove: scene name expected,
/// got <type>"; a scene that is not open is skipped quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Scenes, "SceneRemove", luaSceneRemove);
/// SceneRemoveAsync(name: string) -> nothing
/// Removes the open scene step by step, starting on the next frame, using at most the share of
/// each frame that `SceneSetAsyncRemoveSpeed` gives.
/// Bad: a name that is not a string reports "SceneRemoveAsync: scene name expected, got <type>";
/// a scene that is not open is skipped quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Scenes, "SceneRemoveAsync", luaSceneRemoveAsync);
/// SceneRemoveAll(...) -> its arguments
/// Removes every open scene at once, within the call (running dialogs are stopped first), and
/// gives back the values it was called with.
/// Bad: its arguments are only given back.
KV_SCRIPT_FUNCTION(gScriptLibrary_Scenes, "SceneRemoveAll", luaSceneRemoveAll);
/// ScenePrepareToRender(scene: string|resource) -> nothing
/// Does nothing here: scenes make their render data as they are drawn; kept so that games that
/// call it run.
/// Bad: any argument is ignored.
KV_SCRIPT_FUNCTION(gScriptLibrary_Scenes, "ScenePrepareToRender", luaScenePrepareToRender);
/// SceneCaptureAgentInfo(scene: string|resource, agent: agent, [what: integer = 3]) -> nothing
/// Stores the agent's current state in its record in the scene as its start state, so that
/// `AgentRestore` and `SceneRestoreAllAgents` return it there: 1 its local placement, 2 its
/// visibility, anything else both (a number is truncated toward zero).
/// Bad: a scene or agent that is not found, or an agent without a record in that scene, stores
/// nothing, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Scenes, "SceneCaptureAgentInfo", luaSceneCaptureAgentInfo);
/// SceneAddReference(scene: string|resource, referenced: string|resource) -> nothing
/// Makes `scene` reference `referenced`: each record of the referenced scene gets an agent in
/// `scene`, made and set up at once, unless `scene` already has that agent; its values come from
/// the referenced record. A scene already referenced, or the scene itself, changes nothing.
/// Bad: either scene not found reports "SceneAddReference: two scenes expected" and changes nothing.
KV_SCRIPT_FUNCTION(gScriptLibrary_Scenes, "SceneAddReference", luaSceneAddReference);
/// SceneAddAgent(scene: string|resource, name: string, properties: propertyset) -> nothing
/// Adds a record `name` inheriting the property set to the scene, at the origin and visible,
/// without creating the agent: it is made when the scene is next opened, or by `AgentCreate` with
/// that name. A record of that name already there is kept unchanged.
/// Bad: a scene not found, a name that is not a non-empty string or a property set that cannot be
/// loaded reports "SceneAddAgent: scene, agent name and property set expected" and adds nothing.
KV_SCRIPT_FUNCTION(gScriptLibrary_Scenes, "SceneAddAgent", luaSceneAddAgent);
/// SceneSetAgentStartPosition(scene: string|resource, name: string, x: number, y: number,
/// z: number) -> nothing
/// Sets the start position (local, in world units) in the record of the agent `name`: where
/// `AgentRestore` and the next creation of the agent put it. The agent does not move now.
/// Bad: a scene or record that is not found, or a name that is not a string, changes nothing,
/// quietly; a coordinate that is not a number counts as 0.
KV_SCRIPT_FUNCTION(gScriptLibrary_Scenes, "SceneSetAgentStartPosition", luaSceneSetAgentStartPosition);
/// SceneSetAgentStartQuaternion(scene: string|resource, name: string, x: number, y: number, z: number,
/// w: number) -> nothing
/// Sets the start rotation in the record of the agent `name` to the quaternion (x, y, z, w), stored
/// as given (not normalised); the agent does not turn now.
/// Bad: a scene or record that is not found, or a name that is not a string, changes nothing,
/// quietly; a component that is not a number counts as 0.
KV_SCRIPT_FUNCTION(gScriptLibrary_Scenes, "SceneSetAgentStartQuaternion", luaSceneSetAgentStartQuaternion);
/// SceneDeleteAgent(scene: string|resource, name: string) -> nothing
/// Deletes the record `name` from the scene, and destroys its agent at once when it has one.
/// Bad: a scene not found or a name that is not a string reports "SceneDeleteAgent: scene and
/// agent name expected"; a name without a record deletes nothing, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Scenes, "SceneDeleteAgent", luaSceneDeleteAgent);
/// SceneSetWalkBoxes(scene: string|resource, walkBoxes: resource) -> nothing
/// Gives the scene the walk boxes (a ".wbox" resource; the extension may be left off) that its
/// agents walk on, by setting the "Walk Boxes" key of the scene's own agent.
/// Bad: a scene not found or walk boxes that cannot be loaded change nothing, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Scenes, "SceneSetWalkBoxes", luaSceneSetWalkBoxes);
/// SceneHide(scene: string|resource, hidden: bool) -> nothing
/// Hides the scene with `hidden` true (it is not drawn and its effects stand still), or shows it
/// with `false`; without `hidden` (or with nil) the scene shows.
/// Bad: a scene that is not found does nothing, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Scenes, "SceneHide", luaSceneHide);
/// SceneIsHidden(scene: string|resource) -> bool
/// Whether the scene is hidden.
/// Bad: a scene that is not found gives nil quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Scenes, "SceneIsHidden", luaSceneIsHidden);
/// SceneGetCamera(scene: string|resource) -> agent|nil
/// The agent of the scene's active camera: the top camera of its topmost camera layer that has
/// one; nil when it has none.
/// Bad: a scene that is not found gives nil quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Scenes, "SceneGetCamera", luaSceneGetCamera);
/// SceneGetSceneCamera(scene: string|resource) -> agent|nil
/// The agent of the camera on top of the scene's own (base) camera layer, whatever cameras other
/// layers push over it; nil when that layer has none.
/// Bad: a scene that is not found gives nil quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Scenes, "SceneGetSceneCamera", luaSceneGetSceneCamera);
/// SceneGetReferencedScene(scene: string|resource, [index: integer = 0]) -> resource|nil
/// The scene that `scene` references at `index`, counted from 0.
/// Bad: a scene that is not found, or an index outside 0 to the count less one, gives nil quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Scenes, "SceneGetReferencedScene", luaSceneGetReferencedScene);
/// SceneGetSceneAgent(scene: string|resource) -> agent|nil
/// The scene's own agent: the agent named like the scene, which holds the scene's settings.
/// Bad: a scene that does not exist gives nil and prints "Failed to load <name>.scene" (the first
/// time it is asked for); one without that agent gives nil and prints "SceneGetSceneAgent: the scene
/// <name> has no agent of its own".
KV_SCRIPT_FUNCTION(gScriptLibrary_Scenes, "SceneGetSceneAgent", luaSceneGetSceneAgent);
/// SceneFind(scene: string|resource) -> resource|nil
/// The handle of the scene, open or not: a named scene that is not loaded is loaded.
/// Bad: a value that names no scene gives nil quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Scenes, "SceneFind", luaSceneFind);
/// SceneIsActive(scene: string|resource) -> bool
/// Whether the scene is open (in the game, not only loaded); a name is compared with the open
/// scenes' names and loads nothing.
/// Bad: a value that names no scene gives false quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Scenes, "SceneIsActive", luaSceneIsActive);
/// SceneIsActiveByName(name: string) -> bool
/// Whether an open scene has exactly this name ("forest", not "forest.scene"); never loads
/// anything.
/// Bad: a name that is not a string gives false quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Scenes, "SceneIsActiveByName", luaSceneIsActiveByName);
/// SceneGetAgentSceneProps(scene: string|resource, agent: agent) -> propertyset|nil
/// The property set of the agent's record in the scene (its start values, with its class sets as
/// parents); the agent may be a name whose agent is not created.
/// Bad: a scene or record that is not found gives nil quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Scenes, "SceneGetAgentSceneProps", luaSceneGetAgentSceneProps);
/// SceneGetAgentScenePropNames(scene: string|resource, agent: agent) -> symbol, ...
/// The names of the property sets that the agent's record in the scene inherits directly (its
/// class sets), one result each; no result when it has none.
/// Bad: a scene or record that is not found gives nil quietly; more names than the script stack
/// has room for raise a Lua error ("stack overflow (SceneGetAgentScenePropNames)"), which stops the
/// script.
KV_SCRIPT_FUNCTION(gScriptLibrary_Scenes, "SceneGetAgentScenePropNames", luaSceneGetAgentScenePropNames);
/// SceneGetBottomScene() -> resource|nil
/// The lowest open scene in the draw order that is not hidden (usually the main scene); nil when
/// none is.
KV_SCRIPT_FUNCTION(gScriptLibrary_Scenes, "SceneGetBottomScene", luaSceneGetBottomScene);
/// SceneGetActiveSceneNames() -> table
/// The names of the open scenes (without ".scene"), as a list from 1 in draw order, lowest
/// first; empty when none is open.
KV_SCRIPT_FUNCTION(gScriptLibrary_Scenes, "SceneGetActiveSceneNames", luaSceneGetActiveSceneNames);
/// SceneSetRenderPriority(scene: string|resource, priority: integer) -> nothing
/// Sets the scene's render priority (its "Scene Render Priority" key): open scenes are drawn in
/// ascending priority, so a higher one draws over a lower one.
/// Bad: a scene that is not found, or without its own agent, changes nothing quietly; a priority
/// that is not a number counts as 0, a fraction is truncated toward zero.
KV_SCRIPT_FUNCTION(gScriptLibrary_Scenes, "SceneSetRenderPriority", luaSceneSetRenderPriority);
/// SceneRestoreAllAgents(scene: string|resource) -> nothing
/// Puts every agent of the scene back at the placement and visibility its record gives it (see
/// `AgentRestore`).
/// Bad: a scene that is not found does nothing, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Scenes, "SceneRestoreAllAgents", luaSceneRestoreAllAgents);
/// SceneGetAgentNames(scene: string|resource) -> table
/// The names of all the scene's agent records, created or not, as a list from 1, sorted by byte
/// order, each name once.
/// Bad: a scene that is not found reports "SceneGetAgentNames: scene expected" and gives nothing.
KV_SCRIPT_FUNCTION(gScriptLibrary_Scenes, "SceneGetAgentNames", luaSceneGetAgentNames);
/// SceneGetAgents(scene: string|resource) -> table
/// The scene's created agents, as a list from 1 in record order.
/// Bad: a scene that is not found gives an empty table quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Scenes, "SceneGetAgents", luaSceneGetAgents);
/// SceneGetSelectableAgents(scene: string|resource) -> table
/// The scene's game-selectable agents (those with a selection box whose "Game Selectable" is
/// true), hidden ones included, as a list from 1.
/// Bad: a scene that is not found gives an empty table quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Scenes, "SceneGetSelectableAgents", luaSceneGetSelectableAgents);
/// SceneGetSelectableAgentsInCamera(scene: string|resource, camera: agent) -> table
/// The scene's game-selectable agents that are shown and whose selection box lies at least partly
/// in the view of the camera of the agent `camera`, as a list from 1.
/// Bad: a scene that is not found, or a camera agent without a camera, gives an empty table
/// quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Scenes, "SceneGetSelectableAgentsInCamera", luaSceneGetSelectableAgentsInCamera);
/// SceneAddOnCameraChangeCallback(scene: string|resource, functionName: string) -> nothing
/// Calls the global function of that name with the new camera agent's name each time the scene's
/// active camera changes. The name is looked up at each change (a missing function is skipped);
/// added twice, it is called twice; the callbacks go when the scene is removed.
/// Bad: a scene that is not found, or a name that is not a string, reports
/// "SceneAddOnCameraChangeCallback: scene and function name expected" and adds nothing.
KV_SCRIPT_FUNCTION(gScriptLibrary_Scenes, "SceneAddOnCameraChangeCallback", luaSceneAddOnCameraChangeCallback);
/// SceneSetSkipRenderResroucesDuringPreload(skip: bool) -> nothing
/// While `skip` is true, scene preloads that are not immediate leave out render resources
/// (textures, meshes); prints "SceneSetSkipRenderResroucesDuringPreload: <true|false>".
/// Bad: a missing or non-boolean value counts as false (nil and false are false).
/// Spelling: "Resrouces" is kept as games call it; it means Resources.
KV_SCRIPT_FUNCTION(gScriptLibrary_Scenes, "SceneSetSkipRenderResroucesDuringPreload",
                   luaSceneSetSkipRenderResroucesDuringPreload);
/// ScenePreload(scene: string|resource, [delay: number = 0], [batch: integer = 1],
/// [immediate: bool = false]) -> nothing
/// Loads the resources the scene's preload package lists, ahead of opening it. A scene named by a
/// string is queued (printing "ScenePreload: queued <file>"): the scene and its package load in
/// the background, due `delay` seconds from now, and their resources are asked for once both are
/// in. A scene handle, or `immediate`, gets the scene at once and asks for the resources now; with
/// `immediate` the call returns once they are loaded (a minute at most; sounds are left to load
/// when played) and the frames the renderer holds are drawn.
/// Bad: a value that names no scene reports "ScenePreload: scene expected, got <type>"; a scene
/// without a preload package prints "ScenePreload: no preload package for <scene>".
KV_SCRIPT_FUNCTION(gScriptLibrary_Scenes, "ScenePreload", luaScenePreload);
/// SceneGetAgentAttachAgent(scene: string|resource, name: string) -> agent|nil
/// The agent that the record `name` of the scene says the agent starts attached to; nil when it
/// starts attached to nothing or that agent does not exist.
/// Bad: a scene or record that is not found, or a name that is not a string, gives nil quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Scenes, "SceneGetAgentAttachAgent", luaSceneGetAgentAttachAgent);
/// DbgSceneDumpLightInfo() -> nothing
/// Does nothing visible here: the bottom scene's lights are looked at but nothing is printed;
/// kept so that games that call it run.
KV_SCRIPT_FUNCTION(gScriptLibrary_Scenes, "DbgSceneDumpLightInfo", luaDbgSceneDumpLightInfo);
/// SceneSetAsyncAddSpeed(share: number) -> nothing
/// The share of each frame's time (0 to just under 1; 0.12 at start) that adding scenes step by
/// step may use; a larger share adds them in fewer frames.
/// Bad: a value that is not a number counts as 0; one outside the range is clamped.
KV_SCRIPT_FUNCTION(gScriptLibrary_Scenes, "SceneSetAsyncAddSpeed", luaSceneSetAsyncAddSpeed);
/// SceneSetAsyncRemoveSpeed(share: number) -> nothing
/// The share of each frame's time (0 to just under 1; 0.12 at start) that removing scenes step by
/// step (`SceneRemoveAsync`) may use.
/// Bad: a value that is not a number counts as 0; one outside the range is clamped.
KV_SCRIPT_FUNCTION(gScriptLibrary_Scenes, "SceneSetAsyncRemoveSpeed", luaSceneSetAsyncRemoveSpeed);
