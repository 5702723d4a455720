/*
 * Keeps one shared handle to the game-state property set and swaps the logic set it inherits from.
 * Opening finds or makes the runtime set, reads the preferred logic name and passes the result to
 * SetGameLogic, which clears the old state before attaching a new parent. The other functions act
 * on whatever set the handle names at that moment.
 */
#include "app/prefs/GameLogicProperties.h"

#include "app/state/GameEngineState.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/propertyset/PropertySet.h"
#include "resource/locations/ResourceAddress.h"

namespace {

constexpr const char kRuntimeName[] = "runtime_game_logic.prop";
constexpr const char kDefaultLogicKey[] = "Default Game Logic Properties";

Handle<PropertySet> shGameLogic;

// The in-memory runtime set, registered once under its name and never purged, so that its
// keys survive unload passes.
Handle<PropertySet> RuntimeProperties() {
    HandleObjectCache* cache = HandleObjectCache::Get();
    if (cache == nullptr)
        return Handle<PropertySet>();
    const ResourceAddress address{Symbol(kRuntimeName)};
    if (cache->Exists(address)) {
        Handle<PropertySet> existing(cache->FindHandle(address));
        if (existing.IsLoaded())
            return existing;
    }
    // A runtime set: its changes are tracked and it is saved with the game.
    auto* set = new PropertySet();
    set->mPropertyFlags.Set(eRuntime);
    set->mChangeState |= eChangeModified;
    HandleBase handle = cache->AddGeneratedObject(set, GetTypeDescription<PropertySet>(), Symbol(kRuntimeName), false);
    if (HandleObjectInfo* info = handle.GetHandleObjectInfo())
        info->SetNonPurgable(true);
    return Handle<PropertySet>(handle);
}

}  // namespace

namespace GameEngine {

void OpenGameLogicProps() {
    shGameLogic = RuntimeProperties();
    String logicName;
    if (PropertySet* prefs = GetPreferenceSet()) {
        const Symbol key(kDefaultLogicKey);
        // Parents are searched too, so a default inherited from another set is not hidden by an
        // empty text of the preferences' own.
        if (!prefs->HasKey(key, true))
            prefs->SetKeyValue<String>(key, String());
        if (String* value = prefs->GetKeyValue<String>(key, true))
            logicName = *value;
    }
    Handle<PropertySet> logic;
    // With no name the handle stays empty, and SetGameLogic then just clears the set.
    if (!logicName.empty() && HandleObjectCache::Get() != nullptr)
        logic.SetObject(ResourceAddress(Symbol(logicName)), GetTypeDescription<PropertySet>());
    SetGameLogic(logic);
}

Handle<PropertySet>& GetGameLogicProps() {
    return shGameLogic;
}

void SetGameLogic(const Handle<PropertySet>& logic) {
    PropertySet* set = shGameLogic.GetObject();
    // Tested before the clearing, because ClearGameLogic would wipe the game's keys even when the
    // same logic is set again.
    if (set != nullptr && logic.GetHandleObjectInfo() != nullptr && set->HasParent(logic, true))
        return;
    ClearGameLogic();
    if (set != nullptr && logic.GetHandleObjectInfo() != nullptr && logic.GetObject() != nullptr)
        set->AddParent(logic, true, false, false, false);
}

// From here on SetGameLogic and ClearGameLogic change the agent's own set, until
// OpenGameLogicProps names the runtime set again.
void SetGameLogicFromAgentProps(const Handle<PropertySet>& agentProps) {
    if (agentProps.GetHandleObjectInfo() != nullptr)
        shGameLogic = agentProps;
}

void ClearGameLogic() {
    if (PropertySet* set = shGameLogic.GetObject()) {
        // Both calls are needed: ClearKeys empties the set but keeps its parents.
        set->ReleaseParentHooks(0);
        set->ClearKeys(true);
    }
}

void SetGameLogicChangedCallback(const String&) {}

void ReleaseGameLogicProps() {
    shGameLogic.Clear();
}

}  // namespace GameEngine
