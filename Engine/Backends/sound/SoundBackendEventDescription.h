#pragma once
// What an event bank says of an event or snapshot: its path ("event:/..." or "snapshot:/..."),
// its GUID, the sound it plays, whether it is a one-shot (it ends by itself: no loop, no
// sustain point) and 3D, its length, user properties, parameters, timeline markers, a sustain
// point that holds it until it is cued, the bus it plays into and, for a snapshot, the bus
// volumes it moves toward as its intensity rises. Descriptions belong to their bank.
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "sound/SoundBackendTypes.h"

class SoundBackendBus;
class SoundBackendSound;

struct SoundBackendGuid {
    uint8_t mBytes[16] = {};
    bool operator==(const SoundBackendGuid& other) const { return std::memcmp(mBytes, other.mBytes, 16) == 0; }
    bool IsEmpty() const { return *this == SoundBackendGuid(); }
};

struct SoundBackendMarker {
    std::string mName;
    uint32_t mPositionMs = 0;
};

struct SoundBackendParameter {
    std::string mName;
    SoundBackendParameterDescription mDescription;  // its mpName points at mName
    float mDefault = 0.0f;
};

// A parameter driving the event's volume or pitch: linear from the value at the parameter's
// minimum to the value at its maximum; the automations of one target multiply.
struct SoundBackendAutomation {
    enum Target : int32_t { eVolume = 1, ePitch = 2 };
    size_t mParameter = 0;  // index into mParameters
    int32_t mTarget = eVolume;
    float mAtMinimum = 1.0f;
    float mAtMaximum = 1.0f;
};

struct SoundBackendSnapshotTarget {
    SoundBackendBus* mpBus = nullptr;
    float mVolume = 1.0f;  // the bus's volume factor at intensity 1
};

class SoundBackendEventDescription {
public:
    // The built-in parameter of every snapshot: its intensity, 0 to 100 percent.
    static constexpr const char* kIntensityParameter = "Intensity";

    std::string mPath;
    SoundBackendGuid mGuid;
    SoundBackendSound* mpSound = nullptr;  // null for a snapshot
    bool mbLooping = false;
    bool mb3D = false;
    uint32_t mSustainMs = 0;               // 0: no sustain point
    uint32_t mLengthMs = 0;                // the bank's stated length; 0: the sound's
    float mMinDistance = 1.0f;             // 3D roll-off range
    float mMaxDistance = 20.0f;
    bool mbStopImmediate = false;          // a stop cuts at once instead of fading out
    SoundBackendBus* mpBus = nullptr;      // null: the master bus
    std::map<std::string, float> mUserProperties;
    std::vector<SoundBackendParameter> mParameters;
    std::vector<SoundBackendMarker> mMarkers;
    std::vector<SoundBackendAutomation> mAutomations;
    bool mbSnapshot = false;
    std::vector<SoundBackendSnapshotTarget> mSnapshotTargets;

    bool IsOneShot() const { return !mbSnapshot && !mbLooping && mSustainMs == 0; }
    bool Is3D() const { return mb3D; }
    // The sound's length; 0 for snapshots and sounds not yet read.
    uint32_t GetLengthMs() const;
    // A user property; false when the event has none of that name.
    bool GetUserProperty(const char* name, float* pOutValue) const;
    const SoundBackendParameter* FindParameter(const char* name) const;
    // Adds a parameter (type 0: game-controlled) with its range and default.
    void AddParameter(const char* name, int32_t type, float minimum, float maximum, float defaultValue);
};
