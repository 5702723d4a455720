#include "sound/system/MainThreadBus.h"

#include <cmath>

namespace SoundSystemInternal::MainThread {

String Bus::MakePropertyKeyName(const String& busName, const char* parameterName) {
    String key("Audio Bus: ");
    key += busName;
    key += " ";
    key += parameterName;
    return key;
}

void Bus::Store(float& field, float value, uint32_t bit) {
    // The same dead band as the channels': a steady value sends nothing.
    if (!(std::fabs(field - value) > 0.000001f))
        return;
    field = value;
    mDirtyBits |= bit;
}

}  // namespace SoundSystemInternal::MainThread
