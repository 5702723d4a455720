/*
 * Multiplies two stored factors into the group's volume; both float setters raise a negative to 0
 * and then call Apply, so a fader of 0.5 with a snapshot factor of 0.5 gives 0.25.
 */
#include "sound/SoundBackendBus.h"

#include "sound/SoundBackendGroup.h"

void SoundBackendBus::Apply() { mpGroup->SetVolume(mFader * mSnapshotFactor); }

void SoundBackendBus::SetFaderLevel(float level) {
    mFader = level < 0.0f ? 0.0f : level;
    Apply();
}

void SoundBackendBus::SetSnapshotFactor(float factor) {
    mSnapshotFactor = factor < 0.0f ? 0.0f : factor;
    Apply();
}

void SoundBackendBus::SetMute(bool mute) { mpGroup->SetMute(mute); }
bool SoundBackendBus::GetMute() const { return mpGroup->GetMute(); }
void SoundBackendBus::SetPaused(bool paused) { mpGroup->SetPaused(paused); }
bool SoundBackendBus::GetPaused() const { return mpGroup->GetPaused(); }
