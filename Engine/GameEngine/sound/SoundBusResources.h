#pragma once
// The authored mix layout and the bank tables the sound system reads as resources: the bus
// tree of a project ("audiobus", read as "master.audiobus" when the sound system starts), the
// asset collections of its buses ("acol"), the wave maps beside the dialog sound banks
// ("bankwavemap") and the project's sound event bank maps ("soundeventbankmap").
//
// Stored layouts, in member order:
//   SoundBusSystem::BusHolder ("audiobus")  masterBus (BusDescription), assetMap (Map<Symbol,Symbol>)
//   SoundBusSystem::BusDescription  fVolumedB, fReverbWetLeveldB, fLowPassFrequencyCutoff,
//       fHighPassFrequencyCutoff (floats), bEnableLowPass, bEnableHighPass (bools), children
//       (Map<String,BusDescription>), autoAssignPatternCollection (AssetCollection)
//   AssetCollection ("acol")  mIncludeMasks, mExcludeMasks (DCArray<String>), mPreFilter (String)
//   SoundBankWaveMap ("bankwavemap")  mWaveMap (Map<Symbol,SoundBankWaveMapEntry>)
//   SoundBankWaveMapEntry  fLengthSeconds (float), strFileName (String)
//   SoundEventBankMap ("soundeventbankmap")  mBankMap (Map<String,DCArray<String>>),
//       mbLoadAllBanksGlobally (bool)
#include <atomic>

#include "containers/DCArray.h"
#include "containers/Map.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "sound/SoundTypes.h"
#include "sound/banks/SoundBankWaveMapEntry.h"

namespace SoundBusSystem {

// The whole bus tree of a project, counted by Ptr.
class BusHolder {
public:
    BusHolder() = default;
    BusHolder(const BusHolder& other) : masterBus(other.masterBus), assetMap(other.assetMap) {}
    BusHolder& operator=(const BusHolder& other) {
        masterBus = other.masterBus;
        assetMap = other.assetMap;
        return *this;
    }

    BusDescription masterBus;
    Map<Symbol, Symbol> assetMap;

    friend void PtrModifyRefCount(BusHolder* holder, int delta) {
        if (holder->mRefCount.fetch_add(delta) + delta == 0)
            delete holder;
    }

private:
    std::atomic<int32_t> mRefCount{0};
};

}  // namespace SoundBusSystem

// Banks the project wants loaded for the whole game, by key (names without ".bank").
class SoundEventBankMap {
public:
    Map<String, DCArray<String>> mBankMap;
    bool mbLoadAllBanksGlobally = false;
};

KV_META_CLASS_NAME(AssetCollection)
KV_META_CLASS_NAME(SoundBusSystem::BusDescription)
KV_META_CLASS_NAME(SoundBusSystem::BusHolder)
KV_META_STRUCT_NAME(SoundBankWaveMapEntry)
KV_META_CLASS_NAME(SoundBankWaveMap)
KV_META_CLASS_NAME(SoundEventBankMap)
KV_META_DECLARE_TYPE(AssetCollection)
KV_META_DECLARE_TYPE(SoundBusSystem::BusDescription)
KV_META_DECLARE_TYPE(SoundBusSystem::BusHolder)
KV_META_DECLARE_TYPE(SoundBankWaveMapEntry)
KV_META_DECLARE_TYPE(SoundBankWaveMap)
KV_META_DECLARE_TYPE(SoundEventBankMap)
