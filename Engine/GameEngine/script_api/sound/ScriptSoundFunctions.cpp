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

/// Quick plays of sound files with no scene or bus: `AudioPlay` for effects and music, `VoicePlay`
/// for speech, each with a form that waits. A name without extension plays the ".wav" of that
/// name. The result is a playback controller (see the controller functions) or nil when nothing
/// plays. Without a sound device plays still run their length in silence; when sound is off for
/// the run (its audio thread could not start) nothing plays and the results are nil.
KV_SCRIPT_LIBRARY(gScriptLibrary_AudioVoice, nullptr);
/// Playing sound files and driving their channels. `SoundPlay` starts a sound and gives its
/// playback controller; the other functions take that controller to change pitch, seek or stop.
/// Volumes go from 0 to 1 and fade-ins are in seconds; the scene a play belongs to (the bottom
/// scene unless given) pauses and scales it with its own time. Without a sound device plays still
/// run their length in silence, so waits end; when sound is off for the run nothing plays and
/// `SoundPlay` gives nil.
KV_SCRIPT_LIBRARY(gScriptLibrary_Sounds, nullptr);
/// Settings of the sound system as a whole: the mix buses that an agent's "Audio Bus: <bus>
/// <parameter>" properties drive (`SoundSystemCreateBuses`), and switches kept for older games.
KV_SCRIPT_LIBRARY(gScriptLibrary_SoundSystem, nullptr);
/// Sound events (designed sounds in the game's event banks, named by their path without the
/// "event:" of the bank, such as "/Music/Theme", or by their GUID) and the banks that hold them. Load a bank with
/// `SoundLoadEventBank`, then play its events with `SoundPlayEventByName`; the result is a playback
/// controller, or nil when the event is not known or sound is off.
KV_SCRIPT_LIBRARY(gScriptLibrary_SoundEvents, nullptr);

namespace {

// The play parameters of the scripts: volume (argument `volumeAt`, used only when a number or a
// numeric text, else 1), fade-in (the next argument, likewise, else 0), played at once.
// Volumes go from 0 to 1 and fades from 0 on; the scene (argument `volumeAt` + 2), else the
// bottom scene, owns the play's controller, so its time scale reaches the sound.
SoundPlayParams ScriptSoundParams(lua_State* L, int volumeAt) {
    const int count = lua_gettop(L);
    SoundPlayParams params;
    if (count >= volumeAt && lua_isnumber(L, volumeAt))
        params.mContribution = std::clamp(static_cast<float>(lua_tonumber(L, volumeAt)), 0.0f, 1.0f);
    if (count >= volumeAt + 1 && lua_isnumber(L, volumeAt + 1))
        params.mFadeInTime = std::max(static_cast<float>(lua_tonumber(L, volumeAt + 1)), 0.0f);
    Scene* scene = count >= volumeAt + 2 ? ScriptWorldArguments::ToScene(L, volumeAt + 2) : nullptr;
    params.mpOwnerObject = scene != nullptr ? scene : Scene::GetBottomScene().Get();
    params.mbAutoPlay = true;
    return params;
}

// The calling thread waits until `controller` ends; returns at once without one, or outside a
// thread. Lua leaves by a long jump: the caller holds nothing with a destructor.
int ScriptSoundWaitOn(lua_State* L, PlaybackController* controller, const char* function) {
    if (controller == nullptr)
        return 0;
    if (ScriptThread* thread = ScriptManager::GetCurrentThread(L))
        thread->WaitOnController(Ptr<PlaybackController>(controller));
    return ScriptManager::YieldForWait(L, function);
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

// The sound file of argument 1: a name (a name without an extension is the ".wav" of that
// name), a Symbol or the handle a script holds.
Handle<SoundData> ScriptSoundFileArgument(lua_State* L) {
    return ScriptWorldArguments::ToResourceHandle<SoundData>(L, 1);
}

// SoundPlay(sound, volume, fadeIn, scene, stream, bus): the play's controller, or null.
PlaybackController* ScriptSoundPlayFile(lua_State* L) {
    const int count = lua_gettop(L);
    Handle<SoundData> sound = ScriptSoundFileArgument(L);
    SoundPlayParams params = ScriptSoundParams(L, 2);
    const bool stream = count >= 5 && lua_toboolean(L, 5) != 0;
    if (count >= 6 && lua_isstring(L, 6))
        params.mBus = Symbol(lua_tostring(L, 6));
    lua_settop(L, 0);
    SoundData* data = sound.GetHandleObjectInfo() != nullptr ? sound.GetObject() : nullptr;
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

int luaSoundPlayAndWait(lua_State* L) { return ScriptSoundWaitOn(L, ScriptSoundPlayFile(L), "SoundPlayAndWait"); }

// What a quick play gave: whether its sound loaded, and the controller the sound system made
// (none when sound is off for the run).
struct ScriptAudioPlay {
    bool mbLoaded = false;
    PlaybackController* mpController = nullptr;
};

// AudioPlay(sound, volume, fadeIn) and VoicePlay(sound, volume, voice): a sound file without a
// scene or bus; a volume that is no number plays at 0; a voice goes to the voice bus.
ScriptAudioPlay ScriptSoundPlayAudio(lua_State* L, bool voiceForm) {
    const int count = lua_gettop(L);
    Handle<SoundData> sound = ScriptSoundFileArgument(L);
    SoundPlayParams params;
    params.mContribution = count < 2 ? 1.0f : std::clamp(static_cast<float>(lua_tonumber(L, 2)), 0.0f, 1.0f);
    if (voiceForm)
        params.mControllerFlags = count >= 3 && lua_toboolean(L, 3) != 0 ? ePlaybackVoice : 0;
    else if (count >= 3)
        params.mFadeInTime = std::max(static_cast<float>(lua_tonumber(L, 3)), 0.0f);
    params.mbAutoPlay = true;
    lua_settop(L, 0);
    ScriptAudioPlay play;
    if (sound.GetHandleObjectInfo() == nullptr || sound.GetObject() == nullptr)
        return play;
    play.mbLoaded = true;
    play.mpController = SoundSystem::PlayEvent(SoundSource(sound, SoundSource::eKind_SoundData), params).mpController.Get();
    return play;
}

// The waiting quick plays: no wait for a sound that did not load; a loaded sound waits on its
// controller, and with sound off (no controller) the thread still yields once, to the next update.
int ScriptAudioWaitOn(lua_State* L, const ScriptAudioPlay& play, const char* function) {
    if (!play.mbLoaded)
        return 0;
    if (play.mpController != nullptr)
        return ScriptSoundWaitOn(L, play.mpController, function);
    return ScriptManager::YieldForWait(L, function);
}

int luaAudioPlay(lua_State* L) { return ScriptSoundPushController(L, ScriptSoundPlayAudio(L, false).mpController); }
int luaAudioPlayAndWait(lua_State* L) { return ScriptAudioWaitOn(L, ScriptSoundPlayAudio(L, false), "AudioPlayAndWait"); }
int luaVoicePlay(lua_State* L) { return ScriptSoundPushController(L, ScriptSoundPlayAudio(L, true).mpController); }
int luaVoicePlayAndWait(lua_State* L) { return ScriptAudioWaitOn(L, ScriptSoundPlayAudio(L, true), "VoicePlayAndWait"); }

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
    return ScriptSoundWaitOn(L, ScriptSoundPlayGuid(L, guid), "SoundPlayEventByGuidAndWait");
}

int luaSoundPlayEventByNameAndWait(lua_State* L) {
    const Symbol path(ScriptManager::ToString(L, 1));
    const Symbol guid = SoundSystem::IsInitialized() ? SoundSystem::GetEventGuidFromDisplayName(path) : Symbol();
    return ScriptSoundWaitOn(L, ScriptSoundPlayGuid(L, guid), "SoundPlayEventByNameAndWait");
}

// SoundGetGuidFromProperty(set, key) -> the event GUID the key holds, or nil.
int luaSoundGetGuidFromProperty(lua_State* L) {
    // A set named by text is found or made as every resource argument is, and loaded below.
    const HandleBase handle = ScriptWorldArguments::ToResourceHandle<PropertySet>(L, 1);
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

/// AudioPlay(sound: resource, [volume: number = 1], [fadeIn: number = 0]) -> controller|nil
/// Plays a sound file at once, with no scene and no bus, at `volume` (0 to 1), fading in over
/// `fadeIn` seconds. A name without extension plays the ".wav" of that name.
/// Bad: a sound that cannot be found or loaded gives nil (the first attempt prints "Failed to load
/// <name>"); a `volume` that is not a number plays at 0, unlike `SoundPlay`; volumes are held to
/// 0 to 1 and a negative fade counts as 0.
KV_SCRIPT_FUNCTION(gScriptLibrary_AudioVoice, "AudioPlay", luaAudioPlay);
/// AudioPlayAndWait(sound: resource, [volume: number = 1], [fadeIn: number = 0]) -> nothing
/// Plays as `AudioPlay` does and blocks the calling script thread until the sound's controller
/// ends; it must run in a script thread. With sound off for the run it waits one update.
/// Bad: a sound that cannot be found or loaded does not wait (the first attempt prints "Failed to
/// load <name>"); a `volume` that is not a number plays at 0. Called outside a script thread it
/// plays, prints "AudioPlayAndWait outside a script thread does not wait" and returns at once.
KV_SCRIPT_FUNCTION(gScriptLibrary_AudioVoice, "AudioPlayAndWait", luaAudioPlayAndWait);
/// VoicePlay(sound: resource, [volume: number = 1], [voice: bool = false]) -> controller|nil
/// Plays a sound file at once, with no scene, at `volume` (0 to 1); with `voice` true the play is
/// speech: it goes to the voice bus and follows the voice volume. A name without extension plays
/// the ".wav" of that name.
/// Bad: a sound that cannot be found or loaded gives nil (the first attempt prints "Failed to load
/// <name>"); a `volume` that is not a number plays at 0.
KV_SCRIPT_FUNCTION(gScriptLibrary_AudioVoice, "VoicePlay", luaVoicePlay);
/// VoicePlayAndWait(sound: resource, [volume: number = 1], [voice: bool = false]) -> nothing
/// Plays as `VoicePlay` does and blocks the calling script thread until the sound's controller
/// ends; it must run in a script thread. With sound off for the run it waits one update.
/// Bad: a sound that cannot be found or loaded does not wait; a `volume` that is not a number plays
/// at 0. Called outside a script thread it plays, prints "VoicePlayAndWait outside a script thread
/// does not wait" and returns at once.
KV_SCRIPT_FUNCTION(gScriptLibrary_AudioVoice, "VoicePlayAndWait", luaVoicePlayAndWait);
/// GetVoiceLength(...) -> number
/// Always 0 here; kept so that games that call it run.
/// Bad: any arguments are ignored.
KV_SCRIPT_FUNCTION(gScriptLibrary_AudioVoice, "GetVoiceLength", luaGetVoiceLength);
/// SoundPlay(sound: resource, [volume: number = 1], [fadeIn: number = 0], [scene: string],
/// [stream: bool = false], [bus: string]) -> controller|nil
/// Plays a sound file at once and gives its playback controller; a name without extension plays
/// the ".wav" of that name. `volume` is 0 to 1, `fadeIn` in seconds; the play belongs to `scene`
/// (else the bottom scene), whose time scale and pause reach it; `bus` names a mix bus of the game's
/// bus description (or, with event banks, a bus path such as "/Music"); over the five default buses
/// it is not used: the sound goes by its controller's kind (voice, music, ambient, else "sfx").
/// `stream` is a setting of the sound resource itself: every play of that sound sets it again.
/// Bad: a sound that cannot be found or loaded gives nil (the first attempt prints "Failed to load
/// <name>"); a `volume` or `fadeIn` that is not a number (a numeric text is one) counts as 1 and 0,
/// a volume outside 0 to 1 is held to it; a scene that is not found means the bottom scene. With
/// sound off it gives nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_Sounds, "SoundPlay", luaSoundPlay);
/// SoundPlayNoReturn(sound: resource, [volume: number = 1], [fadeIn: number = 0], [scene: string],
/// [stream: bool = false], [bus: string]) -> nothing
/// Plays as `SoundPlay` does and gives nothing back (the sound cannot be stopped through it).
/// Bad: as `SoundPlay`: a sound that cannot be found or loaded plays nothing (the first attempt
/// prints "Failed to load <name>").
KV_SCRIPT_FUNCTION(gScriptLibrary_Sounds, "SoundPlayNoReturn", luaSoundPlayNoReturn);
/// SoundPlayAndWait(sound: resource, [volume: number = 1], [fadeIn: number = 0], [scene: string],
/// [stream: bool = false], [bus: string]) -> nothing
/// Plays as `SoundPlay` does and blocks the calling script thread until the sound's controller
/// ends (stopped, or its length run out; without a sound device too); it must run in a script
/// thread.
/// Bad: a sound that cannot be found or loaded does not wait. Called outside a script thread it
/// plays, prints "SoundPlayAndWait outside a script thread does not wait" and returns at once.
KV_SCRIPT_FUNCTION(gScriptLibrary_Sounds, "SoundPlayAndWait", luaSoundPlayAndWait);
/// SoundSetPitch(sound: controller, pitch: number) -> nothing
/// Sets the pitch factor of the sound the controller plays: 1 is normal, 2 an octave up.
/// Bad: a value that is not a sound's controller does nothing, quietly; a negative or non-number
/// pitch counts as 0.
KV_SCRIPT_FUNCTION(gScriptLibrary_Sounds, "SoundSetPitch", luaSoundSetPitch);
/// SoundStopWithCoda(sound: controller) -> nothing
/// Stops the sound the controller plays in the way the sound allows: a sound event may play its
/// ending first.
/// Bad: a value that is not a sound's controller, or a sound already stopped, does nothing,
/// quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_Sounds, "SoundStopWithCoda", luaSoundStopWithCoda);
/// SoundGetRawTime(sound: controller) -> number
/// The position of the sound's channel in seconds, as the audio thread reports it (it waits for
/// the answer, with a limit).
/// Bad: a value that is not a playing sound's controller gives 0; so does a sound system without
/// its audio thread.
KV_SCRIPT_FUNCTION(gScriptLibrary_Sounds, "SoundGetRawTime", luaSoundGetRawTime);
/// SoundRawSetTime(sound: controller, seconds: number) -> nothing
/// Moves the sound's channel to `seconds` from its start, at the sound system's next update.
/// Bad: a value that is not a sound's controller does nothing, quietly; a negative or non-number
/// time counts as 0.
KV_SCRIPT_FUNCTION(gScriptLibrary_Sounds, "SoundRawSetTime", luaSoundRawSetTime);
/// SoundRawAdjustTime(sound: controller, seconds: number) -> nothing
/// Moves the sound's channel by `seconds` (negative moves back) from where it is now, not before
/// its start.
/// Bad: a value that is not a sound's controller does nothing, quietly; a non-number counts as 0.
KV_SCRIPT_FUNCTION(gScriptLibrary_Sounds, "SoundRawAdjustTime", luaSoundRawAdjustTime);
/// SoundSystemSetAudioThreadPauseThreshold(seconds: number) -> number
/// Stores the audio thread's pause threshold in seconds (1 by default); nothing here acts on it
/// yet. Gives back its own arguments.
/// Bad: a value that is not a number stores nothing; a negative one counts as 0.
KV_SCRIPT_FUNCTION(gScriptLibrary_SoundSystem, "SoundSystemSetAudioThreadPauseThreshold", luaSoundSystemSetAudioThreadPauseThreshold);
/// SoundSystemCreateBuses(agent: agent) -> nothing
/// Makes the agent's properties drive the mix buses: for every bus, "Audio Bus: <bus> Volume" and
/// "Audio Bus: <bus> Reverb Wet Level" (and "Low Pass Cutoff" or "High Pass Cutoff" where the bus
/// has that filter). Keys the agent lacks are added with the bus's current values. Does nothing
/// while the game mixes through event banks' own buses.
/// Bad: a value that cannot name an agent (a boolean, say) reports "SoundSystemCreateBuses: no
/// agent for argument 1" and binds nothing; with no argument, a name no agent holds, or with
/// sound off, nothing happens, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_SoundSystem, "SoundSystemCreateBuses", luaSoundSystemCreateBuses);
/// SoundSystemActivateAdvancedFeatures(...) -> nothing
/// Does nothing here; kept so that games that call it run.
/// Bad: any arguments are ignored.
KV_SCRIPT_FUNCTION(gScriptLibrary_SoundSystem, "SoundSystemActivateAdvancedFeatures", luaSoundDoNothing);
/// SoundDebugDumpMessageQueueStatistics() -> nothing
/// Does nothing here; kept so that games that call it run.
KV_SCRIPT_FUNCTION(gScriptLibrary_SoundEvents, "SoundDebugDumpMessageQueueStatistics", luaSoundDoNothing);
/// SoundLoadEventBank(bank: string) -> nothing
/// Asks for the event bank `bank` ("music.bank") to be loaded, at the sound system's next
/// update; it stays loaded for the scripts until `SoundUnloadEventBank`.
/// Bad: an empty name does nothing; a bank that is not in the game's data loads nothing, quietly;
/// a value that is not a string is read as text (nil as "nil").
KV_SCRIPT_FUNCTION(gScriptLibrary_SoundEvents, "SoundLoadEventBank", luaSoundLoadEventBank);
/// SoundUnloadEventBank(bank: string) -> nothing
/// Releases the scripts' request for the event bank `bank` (made by `SoundLoadEventBank`), at the
/// sound system's next update; a load and an unload in the same frame cancel out.
/// Bad: an empty name, or a bank the scripts did not load, does nothing, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_SoundEvents, "SoundUnloadEventBank", luaSoundUnloadEventBank);
/// SoundPlayEventByGuid(guid: symbol, [volume: number = 1], [fadeIn: number = 0],
/// [scene: string]) -> controller|nil
/// Plays the sound event with that GUID ("{...}" text, or its symbol) and gives its playback
/// controller; volume, fade-in and scene work as in `SoundPlay`. A GUID that no loaded bank has
/// still gives a controller, but nothing is heard.
/// Bad: a missing guid reports "Symbol expected, got no value" (another non-text value likewise
/// with its type) and gives nil; with sound off it gives nil.
KV_SCRIPT_FUNCTION(gScriptLibrary_SoundEvents, "SoundPlayEventByGuid", luaSoundPlayEventByGuid);
/// SoundPlayEventByGuidAndWait(guid: symbol, [volume: number = 1], [fadeIn: number = 0],
/// [scene: string]) -> nothing
/// Plays as `SoundPlayEventByGuid` does and blocks the calling script thread until the event's
/// controller ends; it must run in a script thread.
/// Bad: a missing guid reports "Symbol expected, got no value" and does not wait. Called outside a
/// script thread it plays, prints "SoundPlayEventByGuidAndWait outside a script thread does not
/// wait" and returns at once.
KV_SCRIPT_FUNCTION(gScriptLibrary_SoundEvents, "SoundPlayEventByGuidAndWait", luaSoundPlayEventByGuidAndWait);
/// SoundPlayEventByName(event: string, [volume: number = 1], [fadeIn: number = 0],
/// [scene: string]) -> controller|nil
/// Plays the sound event at the path `event` of a loaded bank and gives its playback controller;
/// the path is the bank's without its "event:" ("/Music/Theme" for event:/Music/Theme). Volume,
/// fade-in and scene work as in `SoundPlay`. The controller runs for the event's length as its
/// bank gives it.
/// Bad: a path that no loaded bank has gives nil, quietly; so does sound being off.
KV_SCRIPT_FUNCTION(gScriptLibrary_SoundEvents, "SoundPlayEventByName", luaSoundPlayEventByName);
/// SoundPlayEventByNameAndWait(event: string, [volume: number = 1], [fadeIn: number = 0],
/// [scene: string]) -> nothing
/// Plays as `SoundPlayEventByName` does and blocks the calling script thread until the event's
/// controller ends; it must run in a script thread.
/// Bad: a path that no loaded bank has plays nothing and does not wait. Called outside a script
/// thread it plays, prints "SoundPlayEventByNameAndWait outside a script thread does not wait" and
/// returns at once.
KV_SCRIPT_FUNCTION(gScriptLibrary_SoundEvents, "SoundPlayEventByNameAndWait", luaSoundPlayEventByNameAndWait);
/// SoundStartMusicDriftForSceneChange(scene: string) -> nothing
/// Lets the scene's music play on (drift) instead of pausing when the scene stops being the
/// current one, as for a cross-fade into the next scene.
/// Bad: a scene that is neither active nor loadable does nothing, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_SoundEvents, "SoundStartMusicDriftForSceneChange", luaSoundStartMusicDriftForSceneChange);
/// SoundGetGuidFromProperty(props: propertyset, key: string) -> symbol|nil
/// The GUID of the sound event that the property `key` (of the set or its parents) holds; a set
/// named by text is loaded when needed ("gull" names "gull.prop").
/// Bad: a set that cannot be found, a missing key, or a key whose value is not a sound event name
/// gives nil, quietly.
KV_SCRIPT_FUNCTION(gScriptLibrary_SoundEvents, "SoundGetGuidFromProperty", luaSoundGetGuidFromProperty);
