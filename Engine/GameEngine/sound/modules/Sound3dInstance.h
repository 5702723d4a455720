#pragma once
// The 3D sound module: an agent whose property set inherits "module_sound_3d.prop" (over
// "module_sound_3d_params.prop") plays its "Sound3d: Filename" at the agent, in 3D, while
// "Sound3d: Play" is set; "Sound3d: Loop" loops it, and volume, pitch and the two distances
// follow their keys without a restart. Main thread only.
#include "core/base/Ptr.h"
#include "core/text/MetaTypeName.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "resource/handles/Handle.h"
#include "resource/types/SoundData.h"
#include "sound/modules/SoundGenericPlaybackModuleInstance.h"

class ResourceConcreteLocation;

class Sound3dInstance : public SoundGenericPlaybackModuleInstance<Sound3dInstance> {
public:
    static constexpr const char* kModuleFile = "module_sound_3d.prop";
    static constexpr const char* kParamsFile = "module_sound_3d_params.prop";

    // The defaults: the distance keys (the params set) and the rest (the main set).
    static void CreateParamsProps(PropertySet& set);
    static void CreateModuleProps(PropertySet& set);
    // Writes the params set, then the main set with the params set as its parent.
    static void CreateModuleProperties(Ptr<ResourceConcreteLocation>& location);
    static void SetupAgent(Agent* agent, const Handle<PropertySet>& moduleSet);

    explicit Sound3dInstance(Agent* agent);

    // The hooks of the per-frame pass.
    SoundSource GetSoundReference();
    void PreparePlayParams(SoundPlayParams* pParams) const;
    void ApplyPlaybackParams(const Playback& playback) const;

    const Handle<SoundData>& GetSound() const { return mhSound; }
    float GetMinDistance() const { return mMinDistance; }
    float GetMaxDistance() const { return mMaxDistance; }
    float GetPitch() const { return mPitch; }

private:
    void OnFilename(const Handle<SoundData>& sound) { SetSoundHandle(mhSound, sound); }
    void OnPlay(const bool& play) { SetBool(mbPlay, play, 2); }
    void OnLoop(const bool& loop) { SetBool(mbLoop, loop, 2); }
    void OnVolume(const float& volume) { SetFloat(mVolume, volume, 1); }
    void OnPitch(const float& pitch) { SetFloat(mPitch, pitch, 1); }
    void OnStream(const bool& stream) { SetBool(mbStream, stream, 2); }
    void OnMinDistance(const float& distance) { SetFloat(mMinDistance, distance, 1); }
    void OnMaxDistance(const float& distance) { SetFloat(mMaxDistance, distance, 1); }
    void OnDrawSpheres(const bool&) {}

    Handle<SoundData> mhSound;
    bool mbStream = false;
    float mMinDistance = 5.0f;
    float mMaxDistance = 30.0f;
    float mPitch = 1.0f;
};

KV_META_CLASS_NAME(Sound3dInstance)
KV_META_DECLARE_TYPE(Sound3dInstance)
