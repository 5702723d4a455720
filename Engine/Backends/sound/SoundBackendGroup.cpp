/*
 * Keeps one node of a tree whose settings combine on the way from a group up to the root. The
 * setters store the node's own value and then call Changed, which has the system refresh the
 * channels. The effective values are not cached: each getter walks the parent links anew, so a new
 * value or parent counts from the next call.
 */
#include "sound/SoundBackendGroup.h"

#include "sound/SoundBackendFilter.h"
#include "sound/SoundBackendSystem.h"

SoundBackendGroup::SoundBackendGroup(SoundBackendSystem* system, const char* name, SoundBackendGroup* parent)
    : mpSystem(system), mName(name != nullptr ? name : ""), mpParent(parent) {}

bool SoundBackendGroup::IsInside(const SoundBackendGroup* ancestor) const {
    // The walk begins at the group itself, so a group counts as inside itself.
    for (const SoundBackendGroup* group = this; group != nullptr; group = group->mpParent) {
        if (group == ancestor)
            return true;
    }
    return false;
}

bool SoundBackendGroup::SetParent(SoundBackendGroup* parent) {
    if (parent == nullptr)
        parent = mpSystem->GetMasterGroup();
    // A parent from the group's own subtree would close a ring, and the upward walks would never
    // end. A group without a parent is the root and cannot be moved.
    if (parent == this || parent == nullptr || parent->IsInside(this) || mpParent == nullptr)
        return false;
    mpParent = parent;
    Changed();
    return true;
}

void SoundBackendGroup::Changed() { mpSystem->RefreshChannels(this); }

void SoundBackendGroup::SetVolume(float volume) {
    mVolume = volume < 0.0f ? 0.0f : volume;
    Changed();
}

void SoundBackendGroup::SetPitch(float pitch) {
    // Zero or less resets to 1, unlike a negative volume, which becomes 0.
    mPitch = pitch > 0.0f ? pitch : 1.0f;
    Changed();
}

void SoundBackendGroup::SetMute(bool mute) {
    mbMute = mute;
    Changed();
}

void SoundBackendGroup::SetPaused(bool paused) {
    mbPaused = paused;
    Changed();
}

void SoundBackendGroup::SetLowPassCutoff(float hertz) {
    mLowPassCutoff = hertz > 0.0f ? hertz : 0.0f;
    Changed();
}

void SoundBackendGroup::SetHighPassCutoff(float hertz) {
    mHighPassCutoff = hertz > 0.0f ? hertz : 0.0f;
    Changed();
}

float SoundBackendGroup::GetEffectiveVolume() const {
    float volume = 1.0f;
    // Volumes 0.5 and 0.8 give 0.4, and 0 once either group is muted.
    for (const SoundBackendGroup* group = this; group != nullptr; group = group->mpParent)
        volume *= group->mbMute ? 0.0f : group->mVolume;
    return volume;
}

float SoundBackendGroup::GetEffectivePitch() const {
    float pitch = 1.0f;
    for (const SoundBackendGroup* group = this; group != nullptr; group = group->mpParent)
        pitch *= group->mPitch;
    return pitch;
}

bool SoundBackendGroup::IsEffectivelyPaused() const {
    for (const SoundBackendGroup* group = this; group != nullptr; group = group->mpParent) {
        if (group->mbPaused)
            return true;
    }
    return false;
}

float SoundBackendGroup::GetEffectiveLowPassGain() const {
    float gain = 1.0f;
    // Filters stack as factors: two low-pass cutoffs of 5000 Hz give 0.707 * 0.707, about 0.5.
    for (const SoundBackendGroup* group = this; group != nullptr; group = group->mpParent)
        gain *= SoundBackendFilter::LowPassGain(group->mLowPassCutoff);
    return gain;
}

float SoundBackendGroup::GetEffectiveHighPassGain() const {
    float gain = 1.0f;
    for (const SoundBackendGroup* group = this; group != nullptr; group = group->mpParent)
        gain *= SoundBackendFilter::HighPassGain(group->mHighPassCutoff);
    return gain;
}
