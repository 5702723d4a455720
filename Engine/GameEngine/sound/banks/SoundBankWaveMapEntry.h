#pragma once
// The waves of a dialog sound bank: the "bankwavemap" resource that lies beside each bank (wave
// name to {length in seconds, file name}), and the collection of the wave tables of every owner
// that the sound system knows: by owner, the tables of its banks in bank order. The collection
// is rebuilt on the main thread while the audio thread is held; the audio thread reads it.
#include <atomic>
#include <vector>

#include "containers/Map.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"

struct SoundBankWaveMapEntry {
    float fLengthSeconds = 0.0f;
    String strFileName;
};

// Wave name to entry, ordered by the name's value.
using SoundWaveTable = Map<Symbol, SoundBankWaveMapEntry>;

// The "bankwavemap" resource; one object is shared by every owner that loaded its bank.
class SoundBankWaveMap {
public:
    SoundBankWaveMap() = default;
    SoundBankWaveMap(const SoundBankWaveMap& other) : mWaveMap(other.mWaveMap) {}
    SoundBankWaveMap& operator=(const SoundBankWaveMap& other) {
        mWaveMap = other.mWaveMap;
        return *this;
    }

    SoundWaveTable mWaveMap;

    friend void PtrModifyRefCount(SoundBankWaveMap* map, int delta) {
        // Only a release can free the map (a new count never deletes it).
        if (map->mRefCount.fetch_add(delta) + delta == 0 && delta < 0)
            delete map;
    }
    int32_t GetRefCount() const { return mRefCount.load(); }

private:
    std::atomic<int32_t> mRefCount{0};
};

using SoundWaveMapCollection = Map<Symbol, std::vector<SoundWaveTable>>;
