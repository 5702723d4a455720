/*
 * Plays each scene's music through a channel and a playback controller, and lets music outlive its
 * scene by drifting. Requests are queued by scene name; Update queues scenes that have playable
 * music but no entry, plays the queue, then pauses, drifts or stops entries as their scenes
 * change. Play either takes over a drifting entry with the same source or starts a new channel and
 * ends the drifting ones. Channel reports come back through OnChannelPlayed and OnChannelStopped,
 * which find their entry by channel id.
 */
#include "sound/modules/MusicSystem.h"

#include <algorithm>

#include "containers/Set.h"
#include "meta/containers/ContainerDescriptions.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/propertyset/PropertySet.h"
#include "resource/types/SoundData.h"
#include "scene/world/Agent.h"
#include "scene/world/Scene.h"
#include "sound/SoundTypes.h"
#include "sound/modules/SoundAmbienceInterface.h"
#include "sound/modules/SoundEventPreloadInterface.h"
#include "sound/modules/SoundMusicInterface.h"
#include "sound/system/SoundSystemImplementation.h"

namespace SoundSystemInternal::MainThread {

namespace {

const Symbol kMusicBus("/Music");
constexpr int32_t kMusicLoopFlags = ePlaybackLooping | ePlaybackTimeSyncDisabled;

// Keys of the sound modules that are never event parameters of the music.
bool MusicIsModuleKey(const Symbol& key) {
    return SoundMusicInterface::IsModuleKey(key) || SoundAmbienceInterface::IsModuleKey(key) ||
           SoundReverbInterface::IsModuleKey(key) || SoundListenerInterface::IsOwnKey(key) ||
           SoundEventPreloadInterface::IsModuleKey(key);
}

// Music without a scene, or whose scene has closed while it may drift (this update sets it
// drifting after the requests are played).
bool MusicIsAdrift(const SceneSoundEntry& entry) {
    // An empty name is enough whatever mbDontDrift says; that flag only matters while the entry
    // still names a scene.
    return entry.mSceneName.IsEmpty() || (entry.mbDontDrift == 0 && SceneSoundFindScene(entry.mSceneName) == nullptr);
}

}  // namespace

MusicSystem& MusicSystem::Get() {
    static MusicSystem sSystem;
    return sSystem;
}

void MusicSystem::Reset() {
    mEntries.clear();
    mPending.clear();
}

void MusicSystem::Request(const Scene& scene, const SoundSource& source) {
    const Symbol name(scene.GetName());
    for (auto& [scene2, pending] : mPending)
        if (scene2 == name) {
            pending = source;
            return;
        }
    mPending.emplace_back(name, source);
}

// Only leaves a mark. Update reads it once the scene is listed but no longer current, and there it
// lets music drift even when mbDontDrift is set.
void MusicSystem::MarkDrift(const Scene& scene) {
    const Symbol name(scene.GetName());
    for (SceneSoundEntry& entry : mEntries)
        if (entry.mSceneName == name)
            entry.mbDriftRequested = 1;
}

// Cuts the entry from its scene but keeps its source, channel and controller, so the sound plays
// on and Play can find it again by source. With the name empty the scene lookup gives null, and
// Update no longer pauses it.
void MusicSystem::Drift(SceneSoundEntry& entry) {
    entry.mSceneName = Symbol();
    entry.mScenePriority = -1;
    entry.mbDetached = 1;
}

void MusicSystem::StopEntry(SceneSoundEntry& entry) {
    if (entry.mFadeTime > 0.0f && entry.mpController)
        entry.mpController->StopWithFadeOut(entry.mFadeTime, 0);
    else
        SoundSystem::StopChannelWithCoda(entry.mChannelId);
    // Dropped at once, even while a fade-out still runs. A later stop report for the old channel
    // then matches no entry and cannot erase one that has since been given new music.
    entry.mChannelId = -1;
}

void MusicSystem::Update(SoundSystemImplementation& impl) {
    Ptr<Scene> bottom = Scene::GetBottomScene();
    const Symbol bottomName = bottom ? Symbol(bottom->GetName()) : Symbol();
    for (Scene* scene : Scene::GetSceneList()) {
        const Symbol name(scene->GetName());
        const bool waiting = std::any_of(mPending.begin(), mPending.end(), [&name](const auto& p) { return p.first == name; });
        const bool known =
            std::any_of(mEntries.begin(), mEntries.end(), [&name](const SceneSoundEntry& e) { return e.mSceneName == name; });
        if (waiting || known)
            continue;
        if (const SoundMusicInterface* module = SoundMusicInterface::FindForScene(*scene)) {
            const SoundSource source = module->GetSoundReference();
            if (SceneSoundIsPlayable(source))
                mPending.emplace_back(name, source);
        }
    }
    std::vector<std::pair<Symbol, SoundSource>> pending;
    // Emptied before playing, so a request that arrives meanwhile is kept for the next update.
    pending.swap(mPending);
    for (const auto& [name, source] : pending)
        if (Scene* scene = SceneSoundFindScene(name))
            Play(impl, *scene, source);
    for (SceneSoundEntry& entry : mEntries) {
        Scene* scene = SceneSoundFindScene(entry.mSceneName);
        SoundChannelState* channel = entry.mChannelId >= 0 ? impl.FindChannelOfPlay(entry.mChannelId) : nullptr;
        if (scene != nullptr && channel != nullptr) {
            const bool hidden = !(scene->mbActive && scene->mTimeScale != 0.0f);
            const bool current = entry.mSceneName == bottomName ||
                                 (bottom && scene->GetRenderPriority() <= bottom->GetRenderPriority());
            // With a controller, pausing goes through it instead, in the branches below.
            if (!entry.mpController)
                channel->mParameters.SetPaused(hidden || !current);
            // Play is called only on a paused controller, so running music is not started again in
            // every update.
            if (current && entry.mpController) {
                if (hidden)
                    entry.mpController->PlayPaused();
                else if (entry.mpController->IsPaused())
                    entry.mpController->Play();
            } else if (!current) {
                // Take a bottom scene at priority 0 and this one at 10. If mbDontDrift is 0 the
                // music loses its scene and plays on; if it is 1 and no drift was requested, the
                // controller is held paused until the scene is current again.
                if (entry.mbDriftRequested != 0 || entry.mbDontDrift == 0) {
                    if (entry.mpController)
                        entry.mpController->mFlags.Set(ePlaybackTimeSyncDisabled);
                    Drift(entry);
                }
                else if (entry.mpController)
                    entry.mpController->PlayPaused();
            }
            // Has to follow Drift: the mbDetached set there keeps ApplySettings from clearing the
            // time sync flag just set.
            ApplySettings(entry, *scene, channel);
        } else if (scene == nullptr) {
            // Entries that already drift come here too, as their empty name finds no scene, and
            // setting them adrift again changes nothing.
            if (entry.mbDontDrift == 0) {
                Drift(entry);
            } else {
                StopEntry(entry);
                entry.mSource = SoundSource();
            }
        }
    }
    // Drifting music therefore keeps its entry for as long as its channel can be found.
    std::erase_if(mEntries, [&impl](const SceneSoundEntry& entry) {
        return impl.FindChannelOfPlay(entry.mChannelId) == nullptr && SceneSoundFindScene(entry.mSceneName) == nullptr;
    });
}

void MusicSystem::Play(SoundSystemImplementation& impl, Scene& scene, const SoundSource& source) {
    // The pointer stays good through this method because nothing below inserts into or erases from
    // mEntries.
    SceneSoundEntry* entry = &SceneSoundFindOrInsert(mEntries, scene);
    const bool wasEmpty = !SceneSoundIsPlayable(entry->mSource);
    const bool notPlayable = !SceneSoundIsPlayable(source);
    const bool same = SceneSoundIsSame(entry->mSource, source);
    if (entry->mChannelId >= 0 && (!same || notPlayable)) {
        // Reads the module's present fade time into the entry, which StopEntry uses next to choose
        // between a fade-out and a plain stop.
        ApplySettings(*entry, scene, nullptr);
        StopEntry(*entry);
    }
    entry->mSource = source;
    if (notPlayable || (same && !wasEmpty))
        return;
    // Drifting music asked for again is taken over as it plays. Music whose scene closed in
    // this frame and may drift counts as drifting already: the new scene's request can come
    // in the same update that would set it drifting.
    for (SceneSoundEntry& drifting : mEntries) {
        if (&drifting == entry || !MusicIsAdrift(drifting) || !drifting.mpController ||
            !SceneSoundIsSame(drifting.mSource, source))
            continue;
        // It drifts from here on (its time runs on), so the next new music ends it too.
        if (drifting.mbDetached == 0)
            Drift(drifting);
        // The copy overwrites the whole entry, so the new scene's name and priority are saved and
        // put back. The copied mbDetached stays set.
        const Symbol name = entry->mSceneName;
        const int32_t priority = entry->mScenePriority;
        *entry = drifting;
        entry->mSceneName = name;
        entry->mScenePriority = priority;
        entry->mbDriftRequested = 0;
        // Without a source and channel the old entry no longer matches a request, and the channel
        // belongs to one entry only.
        drifting.mSource = SoundSource();
        drifting.mChannelId = -1;
        SoundChannelState* channel = impl.FindChannelOfPlay(entry->mChannelId);
        // The drifting channel may have ended already. Leaving the loop then leads to the fresh
        // start below.
        if (channel == nullptr) {
            entry->mChannelId = -1;
            break;
        }
        ApplySettings(*entry, scene, channel);
        return;
    }
    Ptr<SoundInstanceParams> data(new SoundInstanceParams(source));
    // Called twice around the start: here for the fade time that StartChannel needs, and again
    // below once the channel and the new controller exist to take volume, parameters and loop
    // flags.
    ApplySettings(*entry, scene, nullptr);
    StartChannel(*entry, *data);
    SoundChannelState& channel = impl.CreateChannelForPlay(data);
    channel.mParameters.GetBlock().mbReportPlayback = 1;  // its end is reported ("ChannelPlayed")
    entry->mChannelId = channel.mParameters.GetChannelId();
    SoundSystem::AttachChannelId(*entry->mpController, entry->mChannelId);
    ApplySettings(*entry, scene, &channel);
    entry->mbDetached = 0;
    // New music ends every drifting one.
    for (SceneSoundEntry& other : mEntries)
        if (&other != entry && (other.mbDetached != 0 || MusicIsAdrift(other)))
            StopEntry(other);
}

// Gives the entry and the play data the same controller, so pausing or fading it through the entry
// acts on the channel's playback. A source that is neither an event name nor loaded sound data
// gets no length set.
void MusicSystem::StartChannel(SceneSoundEntry& entry, SoundInstanceParams& data) {
    Ptr<PlaybackController> controller(new PlaybackController());
    if (entry.mSource.mKind == SoundSource::eKind_EventName) {
        controller->SetLength(SoundSystem::GetSoundEventLength(entry.mSource.mEventName.mEventGuid));
    } else if (SoundData* sound = Handle<SoundData>(entry.mSource.mResource).GetObject()) {
        controller->SetLength(sound->GetDurationCached(false));
        sound->SetKind(1);  // music plays as a stream
    }
    controller->SetName(entry.mSceneName.Concatenated(" - Music"));
    controller->mFlags.Set(ePlaybackKeepWithoutScript);
    entry.mpController = controller;
    data.mpController = controller;
    if (entry.mFadeTime > 0.0f)
        controller->PlayWithFadeIn(entry.mFadeTime, 0);
    else
        controller->Play();
}

// A null pChannel updates only the entry and its controller. Without a module the entry keeps its
// last fade time and drift setting.
void MusicSystem::ApplySettings(SceneSoundEntry& entry, const Scene& scene, SoundChannelState* pChannel) {
    if (pChannel != nullptr)
        pChannel->mpPlayData->mBus = kMusicBus;
    const SoundMusicInterface* module = SoundMusicInterface::FindForScene(scene);
    if (module == nullptr)
        return;
    if (pChannel != nullptr) {
        if (PropertySet* props = module->GetAgent()->GetAgentProperties()) {
            Set<Symbol> keys;
            props->GetKeys(keys, true);
            MetaClassDescription* floatType = GetTypeDescription<float>();
            // Each remaining float property, inherited ones included, is sent as an event
            // parameter under its own key: a float key "Intensity" at 0.5 sets parameter
            // "Intensity" to 0.5. Update repeats this, so changed values follow. Without the
            // filter the modules' own float settings would be sent too.
            for (const Symbol& key : keys) {
                if (MusicIsModuleKey(key) || props->GetKeyValueType(key) != floatType)
                    continue;
                if (const float* value = props->GetKeyValue<float>(key, true))
                    pChannel->SetEventParameter(key, *value);
            }
        }
        pChannel->mParameters.SetVolume(module->GetVolume());
        pChannel->mpPlayData->mVolume = module->GetVolume();
        pChannel->mParameters.SetLooped(module->IsLooping());
    }
    entry.mFadeTime = module->GetFadeTime();
    entry.mbDontDrift = module->IsDontDrift() ? 1 : 0;
    if (entry.mpController) {
        if (module->IsLooping()) {
            entry.mpController->mFlags.Set(kMusicLoopFlags);
        } else {
            entry.mpController->mFlags.Clear(ePlaybackLooping);
            // Detached music that does not loop loses only the looping flag; its time sync stays
            // off, so its time runs on.
            if (entry.mbDetached == 0)
                entry.mpController->mFlags.Clear(ePlaybackTimeSyncDisabled);
        }
    }
}

void MusicSystem::OnChannelPlayed(int32_t channelId, uint8_t played) {
    if (channelId < 0 || played != 0)
        return;
    for (SceneSoundEntry& entry : mEntries) {
        if (entry.mChannelId != channelId)
            continue;
        // Stopped before the controller is let go, since a fade-out needs it. Clearing the name
        // leaves the scene without an entry, so the next Update may queue its music again if the
        // source is still playable.
        StopEntry(entry);
        entry.mpController = nullptr;
        entry.mSceneName = Symbol();
        return;
    }
}

void MusicSystem::OnChannelStopped(int32_t channelId) {
    if (channelId < 0)
        return;
    // The whole entry goes, and with it any pointer or reference into mEntries at or after its
    // place.
    std::erase_if(mEntries, [channelId](const SceneSoundEntry& entry) { return entry.mChannelId == channelId; });
}

}  // namespace SoundSystemInternal::MainThread
