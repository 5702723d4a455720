#include "script_api/sound/ScriptSoundFunctions.h"

#include <lua.hpp>

#include <algorithm>

#include "core/text/SymbolTable.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "resource/handles/Handle.h"
#include "resource/propertyset/PropertySet.h"
#include "resource/types/SoundData.h"
#include "script/runtime/PlaybackController.h"
#include "script/runtime/ScriptManager.h"
#include "script/runtime/ScriptObject.h"
#include "script/runtime/ScriptThread.h"
#include "scene/world/Scene.h"
#include "script_api/world/arguments/ScriptAgentArguments.h"
#include "script_api/world/arguments/ScriptWorldArguments.h"
#include "sound/modules/MusicSystem.h"
#include "sound/SoundTypes.h"
#include "sound/system/SoundSystem.h"

KV_SCRIPT_LIBRARY(gScriptLibrary_AudioVoice, nullptr);
KV_SCRIPT_LIBRARY(gScriptLibrary_Sounds, nullptr);
KV_SCRIPT_LIBRARY(gScriptLibrary_SoundSystem, nullptr);
KV_SCRIPT_LIBRARY(gScriptLibrary_SoundEvents, nullptr);

namespace {

// The play parameters of the scripts: volume (argument `volumeAt`, used only when a number,
// else 1), fade-in (the next argument, likewise, else 0), played at once.
// Volumes go from 0 to 1 and fades from 0 on; the scene (argument `volumeAt` + 2), else the
// bottom scene, owns the play's controller, so its time scale reaches the sound.
SoundPlayParams ScriptSoundParams(lua_State* L, int volumeAt) {
    const int count = lua_gettop(L);
    SoundPlayParams params;
    if (count >= volumeAt && lua_type(L, volumeAt) == LUA_TNUMBER)
        params.mContribution = std::clamp(static_cast<float>(lua_tonumber(L, volumeAt)), 0.0f, 1.0f);
    if (count >= volumeAt + 1 && lua_type(L, volumeAt + 1) == LUA_TNUMBER)
        params.mFadeInTime = std::max(static_cast<float>(lua_tonumber(L, volumeAt + 1)), 0.0f);
    Scene* scene = count >= volumeAt + 2 ? ScriptWorldArguments::ToScene(L, volumeAt + 2) : nullptr;
    params.mpOwnerObject = scene != nullptr ? scene : Scene::GetBottomScene().Get();
    params.mbAutoPlay = true;
    return params;
}

// The calling thread waits until `controller` ends; returns at once without one. Lua leaves
// by a long jump: the caller holds nothing with a destructor.
int ScriptSoundWaitOn(lua_State* L, PlaybackController* controller) {
    if (controller == nullptr)
        return 0;
    if (ScriptThread* thread = ScriptManager::GetCurrentThread(L))
        thread->WaitOnController(Ptr<PlaybackController>(controller));
    return lua_yield(L, 0);
}

// The channel of the controller argument, -1 when it has none.
int32_t ScriptSoundChannelArg(lua_State* L, int index) {
    Ptr<PlaybackController> controller = ScriptManager::ToController(L, index);
    return controller && SoundSystem::IsInitialized() ? SoundSystem::GetChannelId(*controller) : -1;
}

int ScriptSoundPushController(lua_State* L, PlaybackController* controller) {
    if (controller == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    ScriptManager::PushValue(L, controller, GetTypeDescription<PlaybackController>());
    return 1;
}

// SoundPlay(sound, volume, fadeIn, scene, stream, bus): the play's controller, or null. A name
// without an extension plays the ".wav" of that name.
PlaybackController* ScriptSoundPlayFile(lua_State* L) {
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
        return nullptr;
    data->SetKind(stream ? 1 : 0);  // the shared resource's flag: every play sets it
    const SoundPlayResult result = SoundSystem::PlayEvent(SoundSource(sound, SoundSource::eKind_SoundData), params);
    return result.mpController.Get();
}

int luaSoundPlay(lua_State* L) { return ScriptSoundPushController(L, ScriptSoundPlayFile(L)); }

int luaSoundPlayNoReturn(lua_State* L) {
    ScriptSoundPlayFile(L);
    return 0;
}

int luaSoundPlayAndWait(lua_State* L) { return ScriptSoundWaitOn(L, ScriptSoundPlayFile(L)); }

// AudioPlay(sound, volume, fadeIn) and VoicePlay(sound, volume, voice): a sound file without a
// scene or bus; a volume that is no number plays at 0; a voice goes to the voice bus.
PlaybackController* ScriptSoundPlayAudio(lua_State* L, bool voiceForm) {
    const int count = lua_gettop(L);
    String name = ScriptManager::ToString(L, 1);
    if (!name.empty() && name.find('.') == String::npos)
        name += ".wav";
    SoundPlayParams params;
    params.mContribution = count < 2 ? 1.0f : std::clamp(static_cast<float>(lua_tonumber(L, 2)), 0.0f, 1.0f);
    if (voiceForm)
        params.mControllerFlags = count >= 3 && lua_toboolean(L, 3) != 0 ? ePlaybackVoice : 0;
    else if (count >= 3)
        params.mFadeInTime = std::max(static_cast<float>(lua_tonumber(L, 3)), 0.0f);
    params.mbAutoPlay = true;
    lua_settop(L, 0);
    Handle<SoundData> sound;
    if (!name.empty())
        sound.SetObjectByName(name.c_str());
    if (name.empty() || sound.GetObject() == nullptr)
        return nullptr;
    return SoundSystem::PlayEvent(SoundSource(sound, SoundSource::eKind_SoundData), params).mpController.Get();
}

int luaAudioPlay(lua_State* L) { return ScriptSoundPushController(L, ScriptSoundPlayAudio(L, false)); }
int luaAudioPlayAndWait(lua_State* L) { return ScriptSoundWaitOn(L, ScriptSoundPlayAudio(L, false)); }
int luaVoicePlay(lua_State* L) { return ScriptSoundPushController(L, ScriptSoundPlayAudio(L, true)); }
int luaVoicePlayAndWait(lua_State* L) { return ScriptSoundWaitOn(L, ScriptSoundPlayAudio(L, true)); }

// GetVoiceLength(...) -> 0: a placeholder.
int luaGetVoiceLength(lua_State* L) {
    lua_settop(L, 0);
    lua_pushnumber(L, 0);
    return 1;
}

// SoundSetPitch(controller, pitch): the channel's pitch factor, from 0 on.
int luaSoundSetPitch(lua_State* L) {
    const int32_t id = ScriptSoundChannelArg(L, 1);
    const float pitch = std::max(static_cast<float>(lua_tonumber(L, 2)), 0.0f);
    lua_settop(L, 0);
    if (id >= 0)
        SoundSystem::SetChannelPitch(id, pitch);
    return 0;
}

// SoundGetRawTime(controller) -> the channel's position in seconds (asked of the audio thread,
// with a limit), 0 without a channel.
int luaSoundGetRawTime(lua_State* L) {
    const int32_t id = ScriptSoundChannelArg(L, 1);
    lua_settop(L, 0);
    lua_pushnumber(L, id >= 0 ? SoundSystem::GetChannelRawTime(id) : 0.0f);
    return 1;
}

// SoundRawSetTime(controller, seconds): the channel seeks there at its next update.
int luaSoundRawSetTime(lua_State* L) {
    const int32_t id = ScriptSoundChannelArg(L, 1);
    const float seconds = std::max(static_cast<float>(lua_tonumber(L, 2)), 0.0f);
    lua_settop(L, 0);
    if (id >= 0)
        SoundSystem::SetChannelRawTime(id, seconds);
    return 0;
}

// SoundRawAdjustTime(controller, seconds): the channel's position moves by the seconds.
int luaSoundRawAdjustTime(lua_State* L) {
    const int32_t id = ScriptSoundChannelArg(L, 1);
    const float seconds = static_cast<float>(lua_tonumber(L, 2));
    lua_settop(L, 0);
    if (id >= 0)
        SoundSystem::SetChannelRawTime(id, std::max(SoundSystem::GetChannelRawTime(id) + seconds, 0.0f));
    return 0;
}

// SoundSystemSetAudioThreadPauseThreshold(seconds) -> its own arguments.
int luaSoundSystemSetAudioThreadPauseThreshold(lua_State* L) {
    if (lua_type(L, 1) == LUA_TNUMBER && SoundSystem::IsInitialized())
        SoundSystem::SetAudioThreadPauseThreshold(std::max(static_cast<float>(lua_tonumber(L, 1)), 0.0f));
    return lua_gettop(L);
}

// SoundSystemActivateAdvancedFeatures, SoundDebugDumpMessageQueueStatistics: nothing to do.
int luaSoundDoNothing(lua_State* L) {
    lua_settop(L, 0);
    return 0;
}

// SoundUnloadEventBank(bank): the owner "Script" lets it go.
int luaSoundUnloadEventBank(lua_State* L) {
    const String bank = ScriptManager::ToString(L, 1);
    lua_settop(L, 0);
    if (!bank.empty() && SoundSystem::IsInitialized())
        SoundSystem::UnloadEventBank(Symbol(bank), Symbol("Script"));
    return 0;
}

// An event by its GUID with the parameters from argument 2 on; the controller, or null.
PlaybackController* ScriptSoundPlayGuid(lua_State* L, const Symbol& guid) {
    const SoundPlayParams params = ScriptSoundParams(L, 2);
    lua_settop(L, 0);
    if (guid.IsEmpty() || !SoundSystem::IsInitialized())
        return nullptr;
    const Handle<SoundEventData> event = SoundEventData::GetOrCreate(guid);
    if (event.GetHandleObjectInfo() == nullptr)
        return nullptr;
    return SoundSystem::PlayEvent(SoundSource(event, SoundSource::eKind_EventData), params).mpController.Get();
}

int luaSoundPlayEventByGuid(lua_State* L) {
    const Symbol guid = ScriptManager::ToSymbol(L, 1);
    return ScriptSoundPushController(L, ScriptSoundPlayGuid(L, guid));
}

int luaSoundPlayEventByGuidAndWait(lua_State* L) {
    const Symbol guid = ScriptManager::ToSymbol(L, 1);
    return ScriptSoundWaitOn(L, ScriptSoundPlayGuid(L, guid));
}

int luaSoundPlayEventByNameAndWait(lua_State* L) {
    const Symbol path(ScriptManager::ToString(L, 1));
    const Symbol guid = SoundSystem::IsInitialized() ? SoundSystem::GetEventGuidFromDisplayName(path) : Symbol();
    return ScriptSoundWaitOn(L, ScriptSoundPlayGuid(L, guid));
}

// SoundGetGuidFromProperty(set, key) -> the event GUID the key holds, or nil.
int luaSoundGetGuidFromProperty(lua_State* L) {
    const HandleBase handle = ScriptManager::GetHandle(L, 1);
    const Symbol key(ScriptManager::ToString(L, 2));
    lua_settop(L, 0);
    auto* set = handle.GetHandleMetaClassDescription() == GetTypeDescription<PropertySet>()
                    ? static_cast<PropertySet*>(handle.GetHandleObjectPointer())
                    : nullptr;
    MetaClassDescription* type = set != nullptr ? set->GetKeyValueType(key) : nullptr;
    const void* value = type != nullptr ? set->GetKeyValuePtr(key, true) : nullptr;
    Symbol guid;
    if (value != nullptr && type->InheritsFrom(GetTypeDescription<SoundEventNameBase>()))
        guid = static_cast<const SoundEventNameBase*>(value)->mEventGuid;
    if (guid.IsEmpty())
        lua_pushnil(L);
    else
        ScriptManager::PushSymbol(L, guid);
    return 1;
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
    if (!bank.empty() && SoundSystem::IsInitialized()) {
        SymbolTable::RegisterName(bank.c_str());  // a bank that fails is named on the console
        SoundSystem::LoadEventBank(Symbol(bank), Symbol("Script"));
    }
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

KV_SCRIPT_FUNCTION(gScriptLibrary_AudioVoice, "AudioPlay", luaAudioPlay);
KV_SCRIPT_FUNCTION(gScriptLibrary_AudioVoice, "AudioPlayAndWait", luaAudioPlayAndWait);
KV_SCRIPT_FUNCTION(gScriptLibrary_AudioVoice, "VoicePlay", luaVoicePlay);
KV_SCRIPT_FUNCTION(gScriptLibrary_AudioVoice, "VoicePlayAndWait", luaVoicePlayAndWait);
KV_SCRIPT_FUNCTION(gScriptLibrary_AudioVoice, "GetVoiceLength", luaGetVoiceLength);
KV_SCRIPT_FUNCTION(gScriptLibrary_Sounds, "SoundPlay", luaSoundPlay);
KV_SCRIPT_FUNCTION(gScriptLibrary_Sounds, "SoundPlayNoReturn", luaSoundPlayNoReturn);
KV_SCRIPT_FUNCTION(gScriptLibrary_Sounds, "SoundPlayAndWait", luaSoundPlayAndWait);
KV_SCRIPT_FUNCTION(gScriptLibrary_Sounds, "SoundSetPitch", luaSoundSetPitch);
KV_SCRIPT_FUNCTION(gScriptLibrary_Sounds, "SoundStopWithCoda", luaSoundStopWithCoda);
KV_SCRIPT_FUNCTION(gScriptLibrary_Sounds, "SoundGetRawTime", luaSoundGetRawTime);
KV_SCRIPT_FUNCTION(gScriptLibrary_Sounds, "SoundRawSetTime", luaSoundRawSetTime);
KV_SCRIPT_FUNCTION(gScriptLibrary_Sounds, "SoundRawAdjustTime", luaSoundRawAdjustTime);
KV_SCRIPT_FUNCTION(gScriptLibrary_SoundSystem, "SoundSystemSetAudioThreadPauseThreshold", luaSoundSystemSetAudioThreadPauseThreshold);
KV_SCRIPT_FUNCTION(gScriptLibrary_SoundSystem, "SoundSystemCreateBuses", luaSoundSystemCreateBuses);
KV_SCRIPT_FUNCTION(gScriptLibrary_SoundSystem, "SoundSystemActivateAdvancedFeatures", luaSoundDoNothing);
KV_SCRIPT_FUNCTION(gScriptLibrary_SoundEvents, "SoundDebugDumpMessageQueueStatistics", luaSoundDoNothing);
KV_SCRIPT_FUNCTION(gScriptLibrary_SoundEvents, "SoundLoadEventBank", luaSoundLoadEventBank);
KV_SCRIPT_FUNCTION(gScriptLibrary_SoundEvents, "SoundUnloadEventBank", luaSoundUnloadEventBank);
KV_SCRIPT_FUNCTION(gScriptLibrary_SoundEvents, "SoundPlayEventByGuid", luaSoundPlayEventByGuid);
KV_SCRIPT_FUNCTION(gScriptLibrary_SoundEvents, "SoundPlayEventByGuidAndWait", luaSoundPlayEventByGuidAndWait);
KV_SCRIPT_FUNCTION(gScriptLibrary_SoundEvents, "SoundPlayEventByName", luaSoundPlayEventByName);
KV_SCRIPT_FUNCTION(gScriptLibrary_SoundEvents, "SoundPlayEventByNameAndWait", luaSoundPlayEventByNameAndWait);
KV_SCRIPT_FUNCTION(gScriptLibrary_SoundEvents, "SoundStartMusicDriftForSceneChange", luaSoundStartMusicDriftForSceneChange);
KV_SCRIPT_FUNCTION(gScriptLibrary_SoundEvents, "SoundGetGuidFromProperty", luaSoundGetGuidFromProperty);
