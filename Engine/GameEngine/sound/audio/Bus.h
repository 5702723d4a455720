#pragma once
// The audio thread's buses: every channel plays into one. A Studio bus (EventSystemBus) wraps
// a bus of the loaded event banks; a low-level bus (LowLevelBus) is a group of the back end in
// a tree built from the project's bus description, or from five default buses without one.
// The context keeps them in its bus map by name Symbol (Studio buses by GUID key) and points
// its five user-control slots (0 master, 1 music, 2 voice, 3 ambience, 4 sfx) at entries of
// that map. While no Studio banks are loaded, the engine's bus snapshots give buses a level
// that low-level buses apply on top of their volume. Audio thread only.
#include <cstdint>
#include <vector>

#include "core/base/Ptr.h"
#include "core/text/String.h"
#include "sound/SoundTypes.h"
#include "sound/audio/AudioThread.h"

class SoundBackendBus;
class SoundBackendGroup;

namespace SoundSystemInternal {

class AudioThread::Bus {
public:
    Bus() = default;
    virtual ~Bus();
    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;

    virtual void Update();                              // [nothing]
    virtual float GetVolumeFactor() const;              // [1]
    virtual void SetVolumeFactor(float factor);         // [nothing]
    virtual void SetUserVolume(float volume);           // [nothing]
    virtual void SetPaused(bool paused);                // [nothing]
    virtual bool HasLowPassFilter() const;              // [false]
    virtual bool HasHighPassFilter() const;             // [false]
    virtual SoundBackendGroup* GetChannelGroup() const; // where channels attach [null]
    virtual float GetReverbWetLevel() const;            // linear [1]
    virtual Bus* GetParent() const;                     // [null]
    // Mutes the bus while the system or the override mutes it [nothing].
    virtual void ApplyMute();

    String mName;
    int32_t mSlot = -1;
    // The level the engine's bus snapshots give the bus and the entry that owns it; low-level
    // buses apply it in their update.
    BusLevelRamp mSnapshotLevel;
    bool mbOverrideMute = false;
    bool mbSystemMute = false;

    friend void PtrModifyRefCount(Bus* bus, int delta) {
        if (bus->mReferences.Modify(delta) == 0 && delta < 0)
            delete bus;
    }

private:
    AtomicRefCount mReferences;
};

class AudioThread::EventSystemBus : public AudioThread::Bus {
public:
    void SetUserVolume(float volume) override;
    void SetPaused(bool paused) override;
    SoundBackendGroup* GetChannelGroup() const override;
    void ApplyMute() override;

    SoundBackendBus* mpBus = nullptr;
    float mFaderLevel = 1.0f;  // the last user volume, given again after a rebuild
};

class AudioThread::LowLevelBus : public AudioThread::Bus {
public:
    static constexpr float kTopCutoff = 22000.0f;

    // Makes the bus's groups and filters under `parent` (null: the root).
    LowLevelBus(SoundBackendSystem* system, const String& name, LowLevelBus* parent,
                const SoundBusSystem::BusDescription& description, int32_t slot);
    ~LowLevelBus() override;

    // Applies the snapshot level when it changed.
    void Update() override;
    // The factor last set (the snapshot level is not part of it).
    float GetVolumeFactor() const override;
    void SetVolumeFactor(float factor) override;
    void SetUserVolume(float volume) override;
    void SetPaused(bool paused) override;
    bool HasLowPassFilter() const override { return mbLowPass; }
    bool HasHighPassFilter() const override { return mbHighPass; }
    SoundBackendGroup* GetChannelGroup() const override;
    float GetReverbWetLevel() const override;
    Bus* GetParent() const override { return mpParent; }
    void ApplyMute() override;

    // "ChangeBusParameter" 2-4: the reverb wet factor (spread down the tree), the low-pass and
    // the high-pass settings (1 the described cutoff; a high-pass setting of 0 opens it to
    // 22000 Hz).
    void SetReverbWetFactor(float factor);
    void SetLowPassSetting(float setting);
    void SetHighPassSetting(float setting);
    float GetLowPassHz() const { return mLowPassSetting * mLowPassCutoff; }
    float GetHighPassHz() const {
        return (kTopCutoff - mHighPassCutoff) * (1.0f - mHighPassSetting) + mHighPassCutoff;
    }
    float GetEffectiveReverbWetFactor() const { return mEffectiveReverbWetFactor; }
    const std::vector<LowLevelBus*>& GetChildren() const { return mChildren; }
    void AddChild(LowLevelBus* child) { mChildren.push_back(child); }
    void RemoveChild(LowLevelBus* child) { std::erase(mChildren, child); }
    SoundBackendGroup* GetMainGroup() const { return mpMainGroup; }
    SoundBackendGroup* GetUserGroup() const { return mpUserGroup; }

private:
    void RecomputeEffectiveReverbWetFactor();
    // The main group's volume: base x factor x the snapshot level.
    void ApplyVolume();

    SoundBackendSystem* mpSystem;
    LowLevelBus* mpParent;
    std::vector<LowLevelBus*> mChildren;
    SoundBackendGroup* mpMainGroup = nullptr;
    SoundBackendGroup* mpUserGroup = nullptr;
    bool mbLowPass = false;
    bool mbHighPass = false;
    float mBaseVolume = 1.0f;
    float mVolumeFactor = 1.0f;
    float mAppliedSnapshotLevel = 0.0f;  // dB
    float mAccumulatedReverbWetDb = 0.0f;
    float mReverbWetFactor = 1.0f;
    float mEffectiveReverbWetFactor = 1.0f;
    float mLowPassCutoff = kTopCutoff;
    float mHighPassCutoff = 0.0f;
    float mLowPassSetting = 1.0f;
    float mHighPassSetting = 1.0f;
};

}  // namespace SoundSystemInternal
