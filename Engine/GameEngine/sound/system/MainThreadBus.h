#pragma once
// The main thread's image of one bus of the audio thread: made when the audio thread reports
// the bus ("CreateBus"), changed by its four parameter setters (through the agents' "Audio Bus:"
// property keys), each marking its value dirty when it really changed; the frame's update sends
// the dirty values as "ChangeBusParameter". Main thread only.
#include <cstdint>

#include "core/text/String.h"
#include "core/text/Symbol.h"

namespace SoundSystemInternal::MainThread {

class Bus {
public:
    enum DirtyBit : uint32_t {
        eDirty_Volume = 0x1,
        eDirty_ReverbWetLevel = 0x2,
        eDirty_LowPassCutoff = 0x4,
        eDirty_HighPassCutoff = 0x8,
    };

    // The property key of a bus parameter: "Audio Bus: " + bus name + " " + parameter name.
    static String MakePropertyKeyName(const String& busName, const char* parameterName);

    void SetVolume(float volume) { Store(mVolume, volume, eDirty_Volume); }
    void SetReverbWetLevel(float level) { Store(mReverbWetLevel, level, eDirty_ReverbWetLevel); }
    void SetLowPassCutoff(float cutoff) { Store(mLowPassCutoff, cutoff, eDirty_LowPassCutoff); }
    void SetHighPassCutoff(float cutoff) { Store(mHighPassCutoff, cutoff, eDirty_HighPassCutoff); }

    String mName;
    Symbol mKey;
    Symbol mSecondKey;
    float mVolume = 1.0f;
    float mReverbWetLevel = 1.0f;
    bool mbHasLowPass = false;
    bool mbHasHighPass = false;
    uint8_t mMuteOverride = 0;
    float mLowPassCutoff = 1.0f;
    float mHighPassCutoff = 1.0f;
    int32_t mUserControlIndex = -1;
    float mUserControlVolume = 1.0f;
    uint32_t mDirtyBits = 0;

private:
    void Store(float& field, float value, uint32_t bit);
};

}  // namespace SoundSystemInternal::MainThread
