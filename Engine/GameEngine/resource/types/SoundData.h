#pragma once
// SoundData: the resource of a plain sound file ("wav"; the other audio extensions route here
// too). It names the sound and the concrete location that holds it and keeps its duration once
// asked; loading, decoding and playing belong to the sound system on its audio thread, which
// answers the queries and takes the requests below through its hooks.
//
// Until a sound system answers, the duration of a plain RIFF/WAVE file is read from its
// header (data bytes / bytes per second); anything else answers 0, as a disabled sound system
// does. Main thread only.
#include <cstdint>

#include "core/base/Ptr.h"
#include "core/text/Symbol.h"
#include "resource/handles/Handle.h"
#include "resource/locations/ResourceConcreteLocation.h"
#include "resource/propertyset/PropertySet.h"

class DataStream;
class HandleBase;
class HandleObjectInfo;
class PlaybackController;

// A preload request ("QueueSoundDataForPreload").
struct SoundPreloadRequest {
    int32_t mBatch = 0;
    Symbol mName;
    Symbol mLocationName;
    float mTime = 0.0f;
    float mValue = -1.0f;
    // Posted at once with a wake of the audio thread rather than with the frame's messages.
    bool mbUrgent = true;
};

// What the sound data asks of the sound system (installed by it; null members: no sound system).
struct SoundSystemHooks {
    // The "SoundLength" query, answered while the caller waits; 0 from a disabled system.
    float (*mpQuerySoundLength)(const Symbol& name, const Symbol& locationName, int32_t kind) = nullptr;
    void (*mpQueueSoundDataForPreload)(const SoundPreloadRequest& request) = nullptr;
    // The "UnloadSoundData" request.
    void (*mpUnloadSoundData)(const Symbol& name, const Symbol& locationName) = nullptr;
    // Plays the sound `sound` (a Handle<SoundData>) driven by `controller` (a line's timer).
    void (*mpPlayUnderController)(const HandleBase& sound, PlaybackController* controller) = nullptr;
    // The engine's default sound property set; without it "module_sound_data.prop".
    Handle<PropertySet> (*mpGetDefaultPropertySet)() = nullptr;
};

class SoundData {
public:
    SoundData() = default;
    SoundData(const Symbol& name, const Ptr<ResourceConcreteLocation>& location) : mName(name), mpLocation(location) {}
    SoundData(const SoundData&) = default;
    SoundData& operator=(const SoundData&) = default;
    ~SoundData();

    // The kept duration; a new query when it is unknown (0 or less) or `force` is set.
    float GetDurationCached(bool force = false);
    float GetDuration() const { return mDuration; }
    void SetDuration(float seconds) { mDuration = seconds; }
    int32_t GetKind() const { return mKind; }
    void SetKind(int32_t kind) { mKind = kind; }
    const Symbol& GetName() const { return mName; }
    const Ptr<ResourceConcreteLocation>& GetLocation() const { return mpLocation; }

    // Asks the sound system to load the sound's data for the current preload batch plus
    // `batchOffset`, from `time` on (a chore's play asks for the batch before the current one
    // at the handle object cache's time, so the data outlives a scene change) / to release it.
    void RequestLoad(int32_t batchOffset = 0, float time = 0.0f);
    void ReleaseData();

    static SoundSystemHooks& GetHooks();
    // The sound `name`'s own property set: "<name>.prop" when such a resource exists, loads
    // and inherits from the default sound property set; otherwise the default set.
    static Handle<PropertySet> FindPropertySet(const Symbol& name);
    static Handle<PropertySet> GetDefaultPropertySet();
    // The duration of a RIFF/WAVE stream from its header; 0 when it is not one or is damaged.
    static float ReadWaveDuration(DataStream& stream);

    // Keeps the object's own resource record (the type's embedded-registration operation).
    void SetRecord(HandleObjectInfo* record) { mpRecord = record; }
    HandleObjectInfo* GetRecord() const { return mpRecord; }

private:
    Symbol LocationName() const;
    float QueryDuration() const;

    Symbol mName;
    Ptr<ResourceConcreteLocation> mpLocation;
    float mDuration = -1.0f;
    int32_t mKind = 0;
    HandleObjectInfo* mpRecord = nullptr;  // the object's own resource record (operation 72)
};

#include "meta/reflection/descriptions/TypeDescription.h"

KV_META_CLASS_NAME(SoundData)
KV_META_DECLARE_TYPE(SoundData)
