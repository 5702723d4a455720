#pragma once
// One wave of a sound bank's wave map, and the collection of the wave maps of every bank that
// the sound system knows: by bank, a list of wave maps, each from wave name to entry. The
// collection is built on the main thread; the audio thread reads it.
#include <vector>

#include "containers/Map.h"
#include "core/text/Symbol.h"

struct SoundBankWaveMapEntry {
    float fLengthSeconds = 0.0f;
};

using SoundBankWaveMap = Map<Symbol, SoundBankWaveMapEntry>;
using SoundWaveMapCollection = Map<Symbol, std::vector<SoundBankWaveMap>>;
