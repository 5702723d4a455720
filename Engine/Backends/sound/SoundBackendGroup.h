#pragma once
// A channel group of the back end: a node of the group tree (the master group at its root)
// whose volume, pitch, mute, pause and filters fold into every channel below it. OpenAL has no
// sub-mixes, so a change walks down to the channels and re-applies their values.
#include <cstdint>
#include <string>
#include <vector>

class SoundBackendSystem;

class SoundBackendGroup {
public:
    SoundBackendGroup(const SoundBackendGroup&) = delete;
    SoundBackendGroup& operator=(const SoundBackendGroup&) = delete;

    const std::string& GetName() const { return mName; }
    SoundBackendGroup* GetParent() const { return mpParent; }
    // Moves the group under `parent` (null: under the master group). A parent inside the
    // group's own subtree is refused.
    bool SetParent(SoundBackendGroup* parent);

    void SetVolume(float volume);
    float GetVolume() const { return mVolume; }
    void SetPitch(float pitch);
    float GetPitch() const { return mPitch; }
    void SetMute(bool mute);
    bool GetMute() const { return mbMute; }
    void SetPaused(bool paused);
    bool GetPaused() const { return mbPaused; }
    // Low- and high-pass cutoffs in Hz; 0 switches the filter off.
    void SetLowPassCutoff(float hertz);
    void SetHighPassCutoff(float hertz);
    float GetLowPassCutoff() const { return mLowPassCutoff; }
    float GetHighPassCutoff() const { return mHighPassCutoff; }

    // The products of this group and its ancestors.
    float GetEffectiveVolume() const;      // 0 when any of them is muted
    float GetEffectivePitch() const;
    bool IsEffectivelyPaused() const;
    float GetEffectiveLowPassGain() const;  // the filters' gains at their reference frequencies
    float GetEffectiveHighPassGain() const;
    bool IsInside(const SoundBackendGroup* ancestor) const;

private:
    friend class SoundBackendSystem;
    SoundBackendGroup(SoundBackendSystem* system, const char* name, SoundBackendGroup* parent);
    void Changed();

    SoundBackendSystem* mpSystem;
    std::string mName;
    SoundBackendGroup* mpParent;
    float mVolume = 1.0f;
    float mPitch = 1.0f;
    bool mbMute = false;
    bool mbPaused = false;
    float mLowPassCutoff = 0.0f;
    float mHighPassCutoff = 0.0f;
};
