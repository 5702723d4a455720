#pragma once
// The scenes' ambience: at most one looping channel per scene, from its ambience agent's
// module. A scene's ambience starts when its source becomes playable, is replaced only when
// the source changes (the same one asked again goes on), pauses while its scene is inactive,
// frozen (time scale 0) or above the bottom scene, and stops once its scene is gone. Run in
// the sound update after the playback modules. Main thread only.
#include <cstdint>
#include <utility>
#include <vector>

#include "core/base/Ptr.h"
#include "core/text/Symbol.h"
#include "script/runtime/PlaybackController.h"
#include "sound/system/SoundSystem.h"

class Scene;
class SoundSystemImplementation;

namespace SoundSystemInternal::MainThread {

class SoundChannelState;
struct SoundInstanceParams;

// One scene's ambience or music, by priority of its scene.
struct SceneSoundEntry {
    Symbol mSceneName;  // empty for music drifting without a scene
    int32_t mScenePriority = 0;
    int32_t mChannelId = -1;
    SoundSource mSource;
    Ptr<PlaybackController> mpController;  // music only
    uint8_t mbDriftRequested = 0;
    uint8_t mbDetached = 0;
    float mFadeTime = 0.0f;
    uint8_t mbDontDrift = 0;
};

// A source plays when it has a kind and its resource is there (loaded on demand), or it is an
// event by a name that is not empty; two sources are the same by kind and then by name (kind
// 4) or resource.
bool SceneSoundIsPlayable(const SoundSource& source);
bool SceneSoundIsSame(const SoundSource& a, const SoundSource& b);
Scene* SceneSoundFindScene(const Symbol& name);
// The scene's entry of `entries`, else a new one in its place by priority (before the first
// entry whose priority is not lower).
SceneSoundEntry& SceneSoundFindOrInsert(std::vector<SceneSoundEntry>& entries, const Scene& scene);

class AmbienceSystem {
public:
    static AmbienceSystem& Get();

    // The scene's ambience becomes `source` in the next update (a request waiting for the
    // scene is replaced).
    void Request(const Scene& scene, const SoundSource& source);
    void Update(SoundSystemImplementation& impl);
    // Forgets every entry and request (a new sound system).
    void Reset();
    const std::vector<SceneSoundEntry>& GetEntries() const { return mEntries; }

private:
    void Play(SoundSystemImplementation& impl, Scene& scene, const SoundSource& source);
    void ApplySettings(const Scene& scene, SoundChannelState& channel);

    std::vector<SceneSoundEntry> mEntries;
    std::vector<std::pair<Symbol, SoundSource>> mPending;
};

}  // namespace SoundSystemInternal::MainThread
