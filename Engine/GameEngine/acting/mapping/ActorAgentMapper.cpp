/*
 * Answers which agent plays a dialog actor, and which style guide that agent uses. The lookups by
 * actor first ask for the project's agent map and fall back to the mapper resource only when that
 * map is missing or has no entries. Sources are fetched again through their handles on each call,
 * so a changed preference is picked up without any reset. The style guide path uses the agent map
 * alone.
 */
#include "acting/mapping/ActorAgentMapper.h"

#include "acting/style/StyleGuide.h"
#include "animation/locomotion/AgentMap.h"
#include "engine/GameEngine.h"
#include "core/console/ConsoleBase.h"
#include "meta/containers/SetDescription.h"
#include "meta/reflection/descriptions/MetaClassDescription.h"
#include "meta/reflection/values/IntrinsicTypes.h"

namespace {

// Reports success without touching the object, so the operations registered with it count as
// handled.
int ActorMapperNothingToDo(void*, MetaClassDescription*, MetaMemberRecord*, void*) { return eMetaOp_Succeed; }

void DescribeActorAgentMapper(MetaClassDescription* desc) {
    using T = ActorAgentMapper;
    // Static storage keeps these records alive after the function returns, and each needs its own
    // slot.
    static MetaMemberRecord sMembers[2];
    static MetaOperationEntry sOperations[3];
    desc->mpLifecycle = &MetaStandardLifecycle<T>::kTable;
    desc->mpExt = "aam";
    MetaMemberList members(desc);
    members.Add(sMembers[0], "mActorAgentMap", KV_META_OFFSET_OF(T, mActorAgentMap), GetTypeDescription<PropertySet>());
    members.Add(sMembers[1], "mActionActors", KV_META_OFFSET_OF(T, mActionActors), GetTypeDescription<Set<String>>());
    // Naming a loaded mapper changes nothing.
    MetaAddOperation(desc, sOperations[0], eMetaOperation_DeclareSupport, &ActorMapperNothingToDo);
    MetaAddOperation(desc, sOperations[1], 16, &ActorMapperNothingToDo);
    MetaAddOperation(desc, sOperations[2], eMetaOperation_SetName, &ActorMapperNothingToDo);
}

// The project's agent map when it loads and has an entry: it then answers alone.
AgentMap* AgentMapInForce() {
    // A map that loads but holds no entries counts as absent here, which is what lets the mapper
    // answer instead.
    const Handle<AgentMap> handle = AgentMap::LoadGameAgentMap();
    AgentMap* map = handle.GetObject();
    return map != nullptr && map->HasEntries() ? map : nullptr;
}

// The mapper's name as the preference "Actor to Agent Map" gives it; null when it names none.
const String* ActorMapperNameInPreferences() {
    Handle<PropertySet>* preferences = GameEngine::GetPreferences();
    PropertySet* set = preferences != nullptr ? preferences->GetObject() : nullptr;
    static constexpr Symbol kMapperKey("Actor to Agent Map");  // folded once, not per lookup
    return set != nullptr ? set->GetKeyValue<String>(kMapperKey, true) : nullptr;
}

// Only ActorToAgent asks for the report. The yes-or-no queries pass false, so that probing for an
// actor does not fill the console.
ActorAgentMapper* LoadedActorMapper(bool report) {
    const Handle<ActorAgentMapper> handle = GetActorAgentMapper();
    ActorAgentMapper* mapper = handle.GetObject();
    if (mapper == nullptr && report) {
        // The report names the mapper as the game wrote it (a handle's name is only a number).
        const String* name = ActorMapperNameInPreferences();
        if (name != nullptr)
            ConsolePrintf("No actor-agent mapper could be loaded (\"%s\").\n", name->c_str());
        else
            ConsolePrintf("No actor-agent mapper could be loaded (the preference \"Actor to Agent Map\" names none).\n");
    }
    return mapper;
}

// Whether the table's own keys (not its parents') hold the actor's key.
bool ActorMapOwnsKey(const PropertySet& map, const Symbol& key) {
    // The false limits the listing to the table itself, so an actor named only in a parent set
    // counts as unmapped.
    Set<Symbol> keys;
    map.GetKeys(keys, false);
    return keys.find(key) != keys.end();
}

}  // namespace

MetaClassDescription* MetaTypeDescriptor<ActorAgentMapper>::Get() {
    return MetaBuildDescription<ActorAgentMapper>(&DescribeActorAgentMapper);
}

ActorAgentMapper::ActorAgentMapper() { mActorAgentMap.mPropertyFlags.Set(kActorMapSetFlag); }

ActorAgentMapper::ActorAgentMapper(const ActorAgentMapper& other)
    : mActorAgentMap(other.mActorAgentMap), mActionActors(other.mActionActors) {}

// Empty means no agent was found, whichever source answered. The agent map's answer is final, even
// when it is empty.
String ActorAgentMapper::ActorToAgent(const String& actor) {
    if (AgentMap* map = AgentMapInForce())
        return map->ActorToAgent(actor);
    ActorAgentMapper* mapper = LoadedActorMapper(true);
    if (mapper == nullptr)
        return String();
    const Symbol key(actor);
    if (!ActorMapOwnsKey(mapper->mActorAgentMap, key))
        return String();
    const String* agent = mapper->mActorAgentMap.GetKeyValue<String>(key, true);
    return agent != nullptr ? *agent : String();
}

// The two sources are tested differently: the agent map must give a non-empty agent, while for the
// mapper the presence of the key is enough.
bool ActorAgentMapper::IsActorMapped(const String& actor) {
    if (AgentMap* map = AgentMapInForce())
        return !map->ActorToAgent(actor).empty();
    ActorAgentMapper* mapper = LoadedActorMapper(false);
    return mapper != nullptr && ActorMapOwnsKey(mapper->mActorAgentMap, Symbol(actor));
}

bool ActorAgentMapper::IsActionActor(const String& actor) {
    // The list of action actors belongs to the mapper, so while the agent map is in force no actor
    // is one.
    if (AgentMapInForce() != nullptr)
        return false;
    ActorAgentMapper* mapper = LoadedActorMapper(false);
    if (mapper == nullptr)
        return false;
    // A walk over the names instead of a key lookup, because the comparison ignores case.
    for (const String& name : mapper->mActionActors)
        if (name.EqualsNoCase(actor))
            return true;
    return false;
}

void ActorAgentMapper::SetAgent(PropertySet& map, const String& actor, const String& agent) {
    map.SetKeyValue(Symbol(actor), agent, true);
}

// Without a name in the preferences the handle is returned unset, and its GetObject result is what
// callers test.
Handle<ActorAgentMapper> GetActorAgentMapper() {
    Handle<ActorAgentMapper> handle;
    if (const String* name = ActorMapperNameInPreferences())
        handle.SetObject(ResourceAddress(*name), GetTypeDescription<ActorAgentMapper>());
    return handle;
}

// Callers get a writable reference and cannot tell the mapper's table from the fallback, so
// anything stored in the fallback stays visible to later callers that receive it.
PropertySet& GetActorAgentMap() {
    if (ActorAgentMapper* mapper = GetActorAgentMapper().GetObject())
        return mapper->mActorAgentMap;
    static PropertySet* sEmpty = new PropertySet();  // lives to the end, like the handle cache's sets
    return *sEmpty;
}

Handle<StyleGuide> GetActorStyleGuide(const String& actor, const String& variant) {
    if (actor.empty())
        return Handle<StyleGuide>();
    // Loaded directly instead of through AgentMapInForce, so a map without entries is still asked
    // here.
    const Handle<AgentMap> handle = AgentMap::LoadGameAgentMap();
    AgentMap* map = handle.GetObject();
    if (map == nullptr)
        return Handle<StyleGuide>();
    // Only whether a variant was given is passed on; two different non-empty variants lead to the
    // same guide.
    return map->GetAgentStyleGuide(map->ActorToAgent(actor), !variant.empty());
}

// Defined here, beside the style guides, since the animation area does not know the type.
Handle<StyleGuide> AgentMap::GetAgentStyleGuide(const String& agent, bool hyphenated) const {
    Handle<StyleGuide> handle;
    // The agent and the hyphenated choice together decide the name. An empty name skips the lookup
    // and leaves the handle unset.
    const String name = GetAgentStyleGuideName(agent, hyphenated);
    if (!name.empty())
        handle.SetObjectByName(name.c_str());
    return handle;
}
