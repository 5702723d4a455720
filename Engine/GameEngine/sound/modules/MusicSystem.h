#pragma once
// The scenes' music: like the ambience, one entry per scene from its music agent's module, but
// driven by a controller of its own (so it fades in and out), with the music agent's other
// float keys as event parameters, and able to drift: music whose scene leaves (or stops being
// the current one after a drift request) plays on without a scene until new music starts, or
// another scene asking for the same music takes it over without a restart. Music set not to
// drift stops with its fade instead. Run in the sound update after the ambience. Main thread
// only.
#include <cstdint>
#include <utility>
#include <vector>

#include "sound/modules/AmbienceSystem.h"

namespace SoundSystemInternal::MainThread {

class MusicSystem {
public:
    static MusicSystem& Get();

    void Request(const Scene& scene, const SoundSource& source);
    // The scene's music drifts instead of pausing when the scene stops being current.
    void MarkDrift(const Scene& scene);
    void Update(SoundSystemImplementation& impl);
    // "ChannelPlayed" 0 for a music channel: its entry stops (with its fade) and lets go of
    // its scene.
    void OnChannelPlayed(int32_t channelId, uint8_t played);
    // "ChannelStopped" with its stopped byte set: the entry holding the channel goes (its
    // scene, still asking for music, starts it afresh in the next update).
    void OnChannelStopped(int32_t channelId);
    void Reset();
    const std::vector<SceneSoundEntry>& GetEntries() const { return mEntries; }

private:
    void Play(SoundSystemImplementation& impl, Scene& scene, const SoundSource& source);
    void ApplySettings(SceneSoundEntry& entry, const Scene& scene, SoundChannelState* pChannel);
    void StartChannel(SceneSoundEntry& entry, SoundInstanceParams& data);
    static void StopEntry(SceneSoundEntry& entry);
    // Detached from its scene, playing on (its time keeps running).
    static void Drift(SceneSoundEntry& entry);

    std::vector<SceneSoundEntry> mEntries;
    std::vector<std::pair<Symbol, SoundSource>> mPending;
};

}  // namespace SoundSystemInternal::MainThread
