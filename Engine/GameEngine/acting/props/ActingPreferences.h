#pragma once
// The preference keys that acting data takes its defaults from, read through the engine's
// preferences (loaded on demand) and their parents.
#include "core/math/numbers/TRange.h"

class PropertySet;

namespace ActingPreferences {

// The preferences, or null when they cannot be had.
PropertySet* Get();
// Stores the floats of `minKey` and `maxKey` into `range`: a missing key (or one of another
// type) leaves its end as it was, or gives 0 with `zeroMissing`. False, with nothing
// changed, without preferences.
bool ReadRange(const char* minKey, const char* maxKey, TRange<float>& range, bool zeroMissing);

}  // namespace ActingPreferences
