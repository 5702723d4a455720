#pragma once
// The localization flags of a project: each flag is a name with a number 0..23, kept in both
// directions. A language selection (LocalizeInfo) sets bit 8 + n for every enabled resource
// patch set whose name the registry numbers n. Every language database owns one; the game
// normally answers from the master registry "MasterLocalizationRegistry.locreg" instead.
//
// Stored layout ("locreg"), in member order: mFlagIndexMap (Map<Symbol, int>),
// mFlagIndexMapReverse (Map<int, Symbol>).
#include <cstdint>

#include "containers/Map.h"
#include "core/text/Symbol.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "resource/handles/Handle.h"

class LocalizationRegistry {
public:
    // The index of flag `name`; false, with `index` untouched, when the registry lacks it.
    bool FindFlagIndex(const Symbol& name, int32_t& index) const;
    // The name of flag `index`; false, with `name` untouched, when the registry lacks it.
    bool FindFlagName(int32_t index, Symbol& name) const;
    // Enters flag `name` under `index` in both maps.
    void AddFlag(const Symbol& name, int32_t index);
    void Clear();

    // A handle on "MasterLocalizationRegistry.locreg".
    static Handle<LocalizationRegistry> GetMasterRegistryHandle();
    // The master registry when it can be loaded, else null. Only a resource that the cache
    // holds or the resource search finds is asked for.
    static LocalizationRegistry* LoadMasterRegistry();
    // Whether databases answer from the master registry (on from start-up).
    static void SetUseMasterRegistry(bool use);
    static bool GetUseMasterRegistry();
    // The registry a database with registry `own` answers from: the master registry when it
    // is used and loads, else `own`.
    static const LocalizationRegistry* Choose(const LocalizationRegistry& own);

    Map<Symbol, int> mFlagIndexMap;
    Map<int, Symbol> mFlagIndexMapReverse;
};

KV_META_CLASS_NAME(LocalizationRegistry)
KV_META_DECLARE_TYPE(LocalizationRegistry)
