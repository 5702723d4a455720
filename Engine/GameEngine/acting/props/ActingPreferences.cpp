/*
 * Looks up float preferences through the engine's handle on each call, so nothing is cached here
 * and a null handle ends in a null or false answer.
 */
#include "acting/props/ActingPreferences.h"

#include "engine/GameEngine.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/propertyset/PropertySet.h"

namespace {

void ReadEnd(PropertySet& preferences, const char* key, float& end, bool zeroMissing) {
    if (const float* value = preferences.GetKeyValue<float>(Symbol(key), true))
        end = *value;
    else if (zeroMissing)
        end = 0.0f;
}

}  // namespace

namespace ActingPreferences {

PropertySet* Get() {
    Handle<PropertySet>* preferences = GameEngine::GetPreferences();
    return preferences != nullptr ? preferences->GetObject() : nullptr;
}

bool ReadRange(const char* minKey, const char* maxKey, TRange<float>& range, bool zeroMissing) {
    PropertySet* preferences = Get();
    if (preferences == nullptr)
        return false;
    // Each end is read alone: with only the max key present, holding 2, a range of 0.5 to 1
    // becomes 0.5 to 2, or 0 to 2 with zeroMissing.
    ReadEnd(*preferences, minKey, range.min, zeroMissing);
    ReadEnd(*preferences, maxKey, range.max, zeroMissing);
    return true;
}

}  // namespace ActingPreferences
