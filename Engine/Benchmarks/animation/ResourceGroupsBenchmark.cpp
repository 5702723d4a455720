// The priority lookup of a mixer entry's resource groups: each group of the entry's transition
// map takes the mPriority of the ResourceGroupInfo kept under its name in
// "anim_group_properties.prop", looked up through the set and its parents on every entry
// (AssignResourceGroupPriorities), beside a lookup in a hash map of the same priorities built
// once, and beside a lookup in one property set holding every group at its top level (a cache
// made of the engine's own set, whose lookup is engine code: in the sanitizer build this
// program's own code, the hash map included, is compiled without optimisation, the engine's
// is not). Arguments: groups in the map, parent sets the values are spread over.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "animation/mixers/AnimationMixerBase.h"
#include "animation/mixers/ResourceGroupInfo.h"
#include "app/prefs/ModulePropertySets.h"
#include "meta/registration/MetaRegistration.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/handles/ResourceOperations.h"
#include "resource/propertyset/PropertySet.h"

namespace {

std::vector<String> gGroups;

// The transition map stand-in: its groups are the benchmark's list.
void ForEachGroup(void*, TransitionMapGroups::Visitor visit, void* context) {
    for (const String& group : gGroups) {
        int32_t priority = 0;
        visit(group, priority, context);
        benchmark::DoNotOptimize(priority);
    }
}

PropertySet& CachedSet(const std::string& name) {
    auto* set = new PropertySet();
    HandleBase handle = HandleObjectCache::Get()->SetCachedObject(ResourceAddress(Symbol(name.c_str())), set,
                                                                  GetTypeDescription<PropertySet>());
    handle.GetHandleObjectInfo()->SetNonPurgable(true);
    return *set;
}

// "anim_group_properties.prop" with `parents` parent sets; group i lives in parent i % parents.
// Answers the transition-map handle.
HandleBase SetUp(int groups, int parents) {
    static bool sOnce = [] {
        Meta_RegisterIntrinsicSerialize();
        Meta_RegisterResourceOperations();
        HandleObjectCache::Create();
        return true;
    }();
    (void)sOnce;
    const std::string tag = std::to_string(groups) + "_" + std::to_string(parents);
    gGroups.clear();
    static PropertySet& sTop = CachedSet("anim_group_properties.prop");
    PropertySet& top = sTop;
    std::vector<Handle<PropertySet>> previous;
    for (const PropertySet::ParentInfo& parent : top.GetParentList())
        previous.push_back(parent.mhParent);
    for (const Handle<PropertySet>& parent : previous)
        top.RemoveParent(parent, 0, false);
    for (int p = 0; p < parents; ++p) {
        const std::string name = "groups_" + tag + "_" + std::to_string(p) + ".prop";
        CachedSet(name);
        Handle<PropertySet> parent;
        parent.SetObject(ResourceAddress(Symbol(name.c_str())), GetTypeDescription<PropertySet>());
        top.AddParent(parent, false, true, false, false);
    }
    for (int i = 0; i < groups; ++i) {
        gGroups.push_back(String(("group" + std::to_string(i)).c_str()));
        const std::string owner = "groups_" + tag + "_" + std::to_string(i % parents) + ".prop";
        Handle<PropertySet> parent;
        parent.SetObject(ResourceAddress(Symbol(owner.c_str())), GetTypeDescription<PropertySet>());
        ResourceGroupInfo info;
        info.mPriority = i + 1;
        parent.GetObject()->SetKeyValue(Symbol(gGroups.back()), info);
    }
    GameEngine::OpenModulePropertySets();
    TransitionMapGroups hooks;
    hooks.mpMapType = GetTypeDescription<PropertySet>();
    hooks.mpForEachGroup = &ForEachGroup;
    InstallTransitionMapGroups(hooks);
    CachedSet("map_" + tag + ".prop");
    HandleBase map;
    map.SetObject(ResourceAddress(Symbol(("map_" + tag + ".prop").c_str())), GetTypeDescription<PropertySet>());
    return map;
}

void BM_GroupPrioritiesThroughTheSets(benchmark::State& state) {
    const HandleBase map = SetUp(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    AnimationMixerValueInfo entry;
    entry.mhTransitionMap = map;
    for (auto _ : state)
        AssignResourceGroupPriorities(entry);
    state.SetItemsProcessed(state.iterations() * state.range(0));
    entry.mhTransitionMap.Clear();
    GameEngine::ReleaseModulePropertySets();
}

void BM_GroupPrioritiesFromACache(benchmark::State& state) {
    SetUp(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    std::unordered_map<uint64_t, int32_t> cache;  // by the name's CRC
    for (size_t i = 0; i < gGroups.size(); ++i)
        cache.emplace(Symbol(gGroups[i]).GetCRC(), static_cast<int32_t>(i + 1));
    for (auto _ : state) {
        for (const String& group : gGroups) {
            const auto found = cache.find(Symbol(group).GetCRC());
            int32_t priority = found != cache.end() ? found->second : 0;
            benchmark::DoNotOptimize(priority);
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    GameEngine::ReleaseModulePropertySets();
}

void BM_GroupPrioritiesFromAFlatSet(benchmark::State& state) {
    SetUp(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    PropertySet flat;
    for (size_t i = 0; i < gGroups.size(); ++i) {
        ResourceGroupInfo info;
        info.mPriority = static_cast<int32_t>(i + 1);
        flat.SetKeyValue(Symbol(gGroups[i]), info);
    }
    for (auto _ : state) {
        for (const String& group : gGroups) {
            const ResourceGroupInfo* found = flat.GetKeyValue<ResourceGroupInfo>(Symbol(group), false);
            int32_t priority = found != nullptr ? found->mPriority : 0;
            benchmark::DoNotOptimize(priority);
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    GameEngine::ReleaseModulePropertySets();
}

}  // namespace

BENCHMARK(BM_GroupPrioritiesThroughTheSets)->Args({4, 1})->Args({16, 1})->Args({4, 4})->Args({16, 4});
BENCHMARK(BM_GroupPrioritiesFromACache)->Args({4, 1})->Args({16, 1})->Args({4, 4})->Args({16, 4});
BENCHMARK(BM_GroupPrioritiesFromAFlatSet)->Args({4, 1})->Args({16, 1})->Args({4, 4})->Args({16, 4});
