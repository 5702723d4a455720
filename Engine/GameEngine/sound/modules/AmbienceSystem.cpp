/*
 * Keeps one looping channel per scene in step with the scene list, and holds the source and scene
 * helpers that the music uses as well. Request only queues a source under the scene's name; Update
 * adds scenes that have a playable source but no entry, plays the queue, then pauses, adjusts or
 * stops each entry's channel. Entries refer to scenes by name and to channels by id, and both are
 * looked up again in every update, so either may vanish in between.
 */
#include "sound/modules/AmbienceSystem.h"

#include <algorithm>

#include "scene/world/Scene.h"
#include "sound/modules/SoundAmbienceInterface.h"
#include "sound/system/SoundSystemImplementation.h"

namespace SoundSystemInternal::MainThread {

bool SceneSoundIsPlayable(const SoundSource& source) {
    if (source.mKind == SoundSource::eKind_None)
        return false;
    if (source.mKind == SoundSource::eKind_EventName)
        return !source.mEventName.mEventGuid.IsEmpty();
    // The handle info is tested first, so a source without a resource is not asked for its object.
    // The cast is needed because fetching the object may load it.
    return source.mResource.GetHandleObjectInfo() != nullptr &&
           const_cast<HandleBase&>(source.mResource).GetHandleObjectPointer() != nullptr;
}

// Kinds are compared first, so an event given by name and the same event given by its data count
// as different sources.
bool SceneSoundIsSame(const SoundSource& a, const SoundSource& b) {
    if (a.mKind != b.mKind)
        return false;
    if (a.mKind == SoundSource::eKind_EventName)
        return a.mEventName.mEventGuid == b.mEventName.mEventGuid;
    return a.mResource.GetHandleObjectInfo() == b.mResource.GetHandleObjectInfo();
}

Scene* SceneSoundFindScene(const Symbol& name) {
    // An entry without a scene has an empty name, and this test keeps it from matching a scene.
    if (name.IsEmpty())
        return nullptr;
    for (Scene* scene : Scene::GetSceneList())
        if (Symbol(scene->GetName()) == name)
            return scene;
    return nullptr;
}

// The returned reference points into `entries` and is lost at the next insertion or erasure. An
// entry that already exists keeps the priority it was made with. Into priorities 0, 10 and 20, a
// new scene of priority 10 goes second, ahead of the older 10.
SceneSoundEntry& SceneSoundFindOrInsert(std::vector<SceneSoundEntry>& entries, const Scene& scene) {
    const Symbol name(scene.GetName());
    for (SceneSoundEntry& entry : entries)
        if (entry.mSceneName == name)
            return entry;
    SceneSoundEntry entry;
    entry.mSceneName = name;
    entry.mScenePriority = scene.GetRenderPriority();
    auto place = std::find_if(entries.begin(), entries.end(),
                              [&entry](const SceneSoundEntry& other) { return other.mScenePriority >= entry.mScenePriority; });
    return *entries.insert(place, entry);
}

namespace {

const Symbol kAmbienceBus("/Ambience");

bool AmbienceHasEntry(const std::vector<SceneSoundEntry>& entries, const Symbol& name) {
    return std::any_of(entries.begin(), entries.end(), [&name](const SceneSoundEntry& e) { return e.mSceneName == name; });
}

}  // namespace

AmbienceSystem& AmbienceSystem::Get() {
    static AmbienceSystem sSystem;
    return sSystem;
}

// No channel is stopped here; the ids are just dropped.
void AmbienceSystem::Reset() {
    mEntries.clear();
    mPending.clear();
}

void AmbienceSystem::Request(const Scene& scene, const SoundSource& source) {
    const Symbol name(scene.GetName());
    for (auto& [scene2, pending] : mPending)
        if (scene2 == name) {
            pending = source;
            return;
        }
    mPending.emplace_back(name, source);
}

void AmbienceSystem::Update(SoundSystemImplementation& impl) {
    Ptr<Scene> bottom = Scene::GetBottomScene();
    const Symbol bottomName = bottom ? Symbol(bottom->GetName()) : Symbol();
    // A scene with a playable ambience but no entry yet picks it up without a key change.
    for (Scene* scene : Scene::GetSceneList()) {
        const Symbol name(scene->GetName());
        const bool waiting = std::any_of(mPending.begin(), mPending.end(), [&name](const auto& p) { return p.first == name; });
        if (waiting || AmbienceHasEntry(mEntries, name))
            continue;
        if (const SoundAmbienceInterface* module = SoundAmbienceInterface::FindForScene(*scene)) {
            const SoundSource source = module->GetSoundReference();
            if (SceneSoundIsPlayable(source))
                mPending.emplace_back(name, source);
        }
    }
    std::vector<std::pair<Symbol, SoundSource>> pending;
    // Taken out before playing, so a request made meanwhile lands in the emptied mPending and
    // waits for the next update. A request whose scene has closed is dropped.
    pending.swap(mPending);
    for (const auto& [name, source] : pending)
        if (Scene* scene = SceneSoundFindScene(name))
            Play(impl, *scene, source);
    for (SceneSoundEntry& entry : mEntries) {
        Scene* scene = SceneSoundFindScene(entry.mSceneName);
        // An id of -1 means no channel. An entry whose scene lives on but whose channel has ended
        // takes neither branch below and stays as it is.
        SoundChannelState* channel = entry.mChannelId >= 0 ? impl.FindChannelOfPlay(entry.mChannelId) : nullptr;
        if (scene != nullptr && channel != nullptr) {
            const bool hidden = !(scene->mbActive && scene->mTimeScale != 0.0f);
            // With the bottom scene at priority 10, scenes at 10 or 5 may sound and one at 20 is
            // paused. Without a bottom scene all of them are paused. The state is worked out anew
            // in each update, so a sound resumes by itself.
            const bool current = entry.mSceneName == bottomName ||
                                 (bottom && scene->GetRenderPriority() <= bottom->GetRenderPriority());
            channel->mParameters.SetPaused(hidden || !current);
            ApplySettings(*scene, *channel);
        } else if (scene == nullptr) {
            SoundSystem::StopChannelWithCoda(entry.mChannelId);
            entry.mChannelId = -1;
            entry.mSource = SoundSource();
        }
    }
    // A living scene keeps its entry even without a channel, and that entry stops the pick-up
    // above from queueing the scene again.
    std::erase_if(mEntries, [&impl](const SceneSoundEntry& entry) {
        return impl.FindChannelOfPlay(entry.mChannelId) == nullptr && SceneSoundFindScene(entry.mSceneName) == nullptr;
    });
}

void AmbienceSystem::Play(SoundSystemImplementation& impl, Scene& scene, const SoundSource& source) {
    SceneSoundEntry& entry = SceneSoundFindOrInsert(mEntries, scene);
    // Compared before entry.mSource is overwritten. A new entry has a source of no kind, so its
    // first playable source counts as different and starts.
    const bool wasEmpty = !SceneSoundIsPlayable(entry.mSource);
    const bool notPlayable = !SceneSoundIsPlayable(source);
    const bool same = SceneSoundIsSame(entry.mSource, source);
    // Also stops a channel whose source is unchanged but can no longer be played.
    if (entry.mChannelId >= 0 && !(same && !notPlayable)) {
        SoundSystem::StopChannelWithCoda(entry.mChannelId);
        entry.mChannelId = -1;
    }
    entry.mSource = source;
    if (notPlayable || (same && !wasEmpty))
        return;  // a running identical ambience goes on
    // The channel is driven directly: its volume and bus come from the play data alone.
    Ptr<SoundInstanceParams> data(new SoundInstanceParams(source));
    data->mPassThrough = 1;
    data->mBus = kAmbienceBus;
    if (const SoundAmbienceInterface* module = SoundAmbienceInterface::FindForScene(scene))
        data->mVolume = module->GetVolume();
    SoundChannelState& channel = impl.CreateChannelForPlay(data);
    channel.mParameters.SetLooped(true);
    ApplySettings(scene, channel);
    entry.mChannelId = channel.mParameters.GetChannelId();
}

// Runs at the start and in each update while the channel lives, so a changed module volume is
// heard without a callback. Without a module only the bus is set.
void AmbienceSystem::ApplySettings(const Scene& scene, SoundChannelState& channel) {
    channel.mpPlayData->mBus = kAmbienceBus;
    if (const SoundAmbienceInterface* module = SoundAmbienceInterface::FindForScene(scene)) {
        channel.mParameters.SetVolume(module->GetVolume());
        channel.mpPlayData->mVolume = module->GetVolume();
    }
}

}  // namespace SoundSystemInternal::MainThread
