/*
 * Answers questions about one event from its stored fields: names are matched exactly, and a
 * length stated by the bank goes before the sound's own.
 */
#include "sound/SoundBackendEventDescription.h"

#include "sound/SoundBackendSound.h"

uint32_t SoundBackendEventDescription::GetLengthMs() const {
    if (mbSnapshot)
        return 0;
    if (mLengthMs > 0)
        return mLengthMs;
    return mpSound != nullptr ? mpSound->GetLengthMs() : 0;
}

// On false the output is left untouched, so a caller may put its default there first.
bool SoundBackendEventDescription::GetUserProperty(const char* name, float* pOutValue) const {
    auto found = mUserProperties.find(name != nullptr ? name : "");
    if (found == mUserProperties.end())
        return false;
    *pOutValue = found->second;
    return true;
}

// The pointer goes into mParameters, so a later AddParameter may leave it dangling. Among
// duplicate names the first one added is found.
const SoundBackendParameter* SoundBackendEventDescription::FindParameter(const char* name) const {
    for (const SoundBackendParameter& parameter : mParameters) {
        if (name != nullptr && parameter.mName == name)
            return &parameter;
    }
    return nullptr;
}

void SoundBackendEventDescription::AddParameter(const char* name, int32_t type, float minimum, float maximum,
                                                float defaultValue) {
    SoundBackendParameter parameter;
    parameter.mName = name != nullptr ? name : "";
    parameter.mDescription.mType = type;
    parameter.mDescription.mMinimum = minimum;
    parameter.mDescription.mMaximum = maximum;
    parameter.mDefault = defaultValue;
    // The stored copy has its own mName, and growth may move the older entries as well.
    mParameters.push_back(parameter);
    // The names' storage settles only once the list stops growing: point every one again.
    for (SoundBackendParameter& each : mParameters)
        each.mDescription.mpName = each.mName.c_str();
}
