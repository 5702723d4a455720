#include "script_api/sound/ScriptSoundFunctions.h"

#include <lua.hpp>

#include "meta/reflection/descriptions/TypeDescription.h"
#include "resource/handles/Handle.h"
#include "resource/types/SoundData.h"
#include "script/runtime/PlaybackController.h"
#include "script/runtime/ScriptManager.h"
#include "script/runtime/ScriptObject.h"
#include "script_api/world/arguments/ScriptAgentArguments.h"
#include "script_api/world/arguments/ScriptWorldArguments.h"
#include "sound/modules/MusicSystem.h"
#include "sound/SoundTypes.h"
#include "sound/system/SoundSystem.h"

KV_SCRIPT_LIBRARY(gScriptLibrary_Sounds, nullptr);
KV_SCRIPT_LIBRARY(gScriptLibrary_SoundSystem, nullptr);
KV_SCRIPT_LIBRARY(gScriptLibrary_SoundEvents, nullptr);

namespace {

// The play parameters of the scripts: volume (argument `volumeAt`, used only when a number,
// else 1), fade-in (the next argument, likewise, else 0), played at once.
SoundPlayParams ScriptSoundParams(lua_State* L, int volumeAt) {
    const int count = lua_gettop(L);
    SoundPlayParams params;
    if (count >= volumeAt && lua_type(L, volumeAt) == LUA_TNUMBER)
        params.mContribution = static_cast<float>(lua_tonumber(L, volumeAt));
    if (count >= volumeAt + 1 && lua_type(L, volumeAt + 1) == LUA_TNUMBER)
        params.mFadeInTime = static_cast<float>(lua_tonumber(L, volumeAt + 1));
    params.mbAutoPlay = true;
    return params;
}

int ScriptSoundPushController(lua_State* L, PlaybackController* controller) {
    if (controller == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    ScriptManager::PushValue(L, controller, GetTypeDescription<PlaybackController>());
    return 1;
}

// SoundPlay(sound, volume, fadeIn, scene, stream, bus) -> the controller, or nil. A name
// without an extension plays the ".wav" of that name.
int luaSoundPlay(lua_State* L) {
    const int count = lua_gettop(L);
    String name = ScriptManager::ToString(L, 1);
    if (!name.empty() && name.find('.') == String::npos)
        name += ".wav";
    SoundPlayParams params = ScriptSoundParams(L, 2);
    const bool stream = count >= 5 && lua_toboolean(L, 5) != 0;
    if (count >= 6 && lua_isstring(L, 6))
        params.mBus = Symbol(lua_tostring(L, 6));
    lua_settop(L, 0);
    Handle<SoundData> sound;
    if (!name.empty())
        sound.SetObjectByName(name.c_str());
    SoundData* data = name.empty() ? nullptr : sound.GetObject();
    if (data == nullptr)
        return ScriptSoundPushController(L, nullptr);
    data->SetKind(stream ? 1 : 0);  // the shared resource's flag: every play sets it
    const SoundPlayResult result = SoundSystem::PlayEvent(SoundSource(sound, SoundSource::eKind_SoundData), params);
    return ScriptSoundPushController(L, result.mpController.Get());
}

// SoundStopWithCoda(controller): its channel ends as the sound allows.
int luaSoundStopWithCoda(lua_State* L) {
    Ptr<PlaybackController> controller = ScriptManager::ToController(L, 1);
    lua_settop(L, 0);
    if (controller && SoundSystem::IsInitialized()) {
        const int32_t id = SoundSystem::GetChannelId(*controller);
        if (id >= 0)
            SoundSystem::StopChannelWithCoda(id);
    }
    return 0;
}

// SoundLoadEventBank(bank): requested for the owner "Script" until it is unloaded.
int luaSoundLoadEventBank(lua_State* L) {
    const String bank = ScriptManager::ToString(L, 1);
    lua_settop(L, 0);
    if (!bank.empty() && SoundSystem::IsInitialized())
        SoundSystem::LoadEventBank(Symbol(bank), Symbol("Script"));
    return 0;
}

// SoundPlayEventByName(name, volume, fadeIn, scene) -> the controller, or nil when no loaded
// bank has an event of that name.
int luaSoundPlayEventByName(lua_State* L) {
    const Symbol path(ScriptManager::ToString(L, 1));
    const SoundPlayParams params = ScriptSoundParams(L, 2);
    lua_settop(L, 0);
    if (!SoundSystem::IsInitialized())
        return ScriptSoundPushController(L, nullptr);
    SoundEventName<0> name;
    name.mEventGuid = SoundSystem::GetEventGuidFromDisplayName(path);
    if (name.mEventGuid.IsEmpty())
        return ScriptSoundPushController(L, nullptr);
    // The event as event data (kind 2), made in memory when no resource has its key yet.
    const Handle<SoundEventData> event = SoundEventData::GetOrCreate(name.mEventGuid);
    const SoundPlayResult result = event.GetHandleObjectInfo() != nullptr
                                       ? SoundSystem::PlayEvent(SoundSource(event, SoundSource::eKind_EventData), params)
                                       : SoundSystem::PlayEventByName(name, params);
    return ScriptSoundPushController(L, result.mpController.Get());
}

// SoundSystemCreateBuses(agent): the agent's "Audio Bus: <name> ..." keys drive the buses.
int luaSoundSystemCreateBuses(lua_State* L) {
    Agent* agent = lua_gettop(L) >= 1 ? ScriptAgentArguments::ToAgent(L, 1, "SoundSystemCreateBuses") : nullptr;
    lua_settop(L, 0);
    if (agent != nullptr && SoundSystem::IsInitialized())
        SoundSystem::CreateBuses(agent);
    return 0;
}

// SoundStartMusicDriftForSceneChange(scene): the scene's music drifts on instead of pausing
// when the scene stops being the current one.
int luaSoundStartMusicDriftForSceneChange(lua_State* L) {
    Scene* scene = lua_gettop(L) >= 1 ? ScriptWorldArguments::ToScene(L, 1) : nullptr;
    lua_settop(L, 0);
    if (scene != nullptr)
        SoundSystemInternal::MainThread::MusicSystem::Get().MarkDrift(*scene);
    return 0;
}

}  // namespace

KV_SCRIPT_FUNCTION(gScriptLibrary_Sounds, "SoundPlay", luaSoundPlay);
KV_SCRIPT_FUNCTION(gScriptLibrary_Sounds, "SoundStopWithCoda", luaSoundStopWithCoda);
KV_SCRIPT_FUNCTION(gScriptLibrary_SoundSystem, "SoundSystemCreateBuses", luaSoundSystemCreateBuses);
KV_SCRIPT_FUNCTION(gScriptLibrary_SoundEvents, "SoundLoadEventBank", luaSoundLoadEventBank);
KV_SCRIPT_FUNCTION(gScriptLibrary_SoundEvents, "SoundPlayEventByName", luaSoundPlayEventByName);
KV_SCRIPT_FUNCTION(gScriptLibrary_SoundEvents, "SoundStartMusicDriftForSceneChange", luaSoundStartMusicDriftForSceneChange);
